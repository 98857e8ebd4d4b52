// A fresh simulated host for every test, a plugin that can be loaded and played in it, and a
// check that the host saw no misuse.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "arming/discovery.h"
#include "arming/tracked_peds.h"
#include "host/platform.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"
#include "tests/support/expected_calls.h"

namespace twinholster::testing {

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh host, log and key table, as at the start of a test: for a test that plays a second
  // world to hold it against the first.
  void startAfresh();

  sim::Simulator& host() { return sim::simulator(); }
  sim::World& world() { return sim::simulator().world; }

  // Every call the host saw, described without its answers.
  Calls calls() const;
  // Only the natives, which is what the passes are judged by.
  Calls natives() const;
  void clearLog() { log.clear(); }

  // A ped the plugin would track and arm: human, alive, components ready. A slot weapon given is
  // what the plugin's group query answers whatever the ped holds.
  sim::SimPed& addPed(sim::Handle handle, std::vector<std::string> components = {},
                      std::optional<std::uint32_t> firstSlotWeapon = std::nullopt,
                      std::optional<std::uint32_t> fallbackSlotWeapon = std::nullopt);

  // Runs the passes as the script would: inside the script's context, at tick 1.
  template <typename Pass>
  void inScript(Pass&& pass) {
    sim::Simulator& sim = sim::simulator();
    if (sim.tick == 0) sim.tick = 1;
    const sim::Context previous = sim.context;
    sim.context = sim::Context::script;
    pass();
    sim.context = previous;
  }

  // Runs one discovery pass in the script's context.
  void discover(TrackedPedList& list, PedListingBuffer& listing) {
    inScript([&] { discoveryPass(list, listing); });
  }
  // The peds of the list's records, in list order.
  static std::vector<Ped> pedsOf(const TrackedPedList& list);

  // Loads the plugin as the host's loader would, plays ticks, and unloads it.
  void load();
  void unload();
  void play(int ticks) { sim::playRegisteredScript(ticks); }

  const HINSTANCE module = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);
  std::vector<calls::KeptCall> log;  // every call since the test began or last cleared it
};

}  // namespace twinholster::testing
