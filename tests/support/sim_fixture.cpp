/*
 * Runs each test against the shared simulator, which is reset first and then reports its calls
 * into the fixture's log through a callback. Tests read that log back as descriptions, whole or
 * natives alone. Loading and unloading go through the real DllMain, and teardown fails a test
 * whose host recorded a fault.
 */
#include "tests/support/sim_fixture.h"

#include <cstring>

#include "calls/call_line.h"
#include "host/dll_main.h"
#include "host/keyboard.h"
#include "sim/game_hash.h"

namespace twinholster::testing {

void SimTest::SetUp() {
  startAfresh();
}

void SimTest::startAfresh() {
  sim::resetSimulator();
  log.clear();
  // Hooked up after the reset and the clearing, so the log starts empty and holds the calls made
  // from here on.
  sim::simulator().onCall = [this](const calls::Call& call) { log.emplace_back(call); };
  std::memset(keyStates, 0, sizeof keyStates);
}

void SimTest::TearDown() {
  EXPECT_THAT(sim::simulator().faults, ::testing::IsEmpty());
}

Calls SimTest::calls() const {
  Calls out;
  for (const calls::KeptCall& kept : log) out.push_back(calls::describeCall(kept.call));
  return out;
}

Calls SimTest::natives() const {
  Calls out;
  for (const calls::KeptCall& kept : log) {
    if (calls::isNative(kept.call.kind)) out.push_back(calls::describeCall(kept.call));
  }
  return out;
}

std::vector<Ped> SimTest::pedsOf(const TrackedPedList& list) {
  std::vector<Ped> peds;
  for (const TrackedPed& record : list.records) peds.push_back(record.ped);
  return peds;
}

sim::SimPed& SimTest::addPed(sim::Handle handle, std::vector<std::string> components,
                             std::optional<std::uint32_t> firstSlotWeapon,
                             std::optional<std::uint32_t> fallbackSlotWeapon) {
  sim::SimPed ped;
  ped.handle = handle;
  for (const std::string& name : components) ped.components.push_back(sim::gameHash(name));
  ped.firstSlotWeapon = firstSlotWeapon;
  ped.fallbackSlotWeapon = fallbackSlotWeapon;
  return sim::addPed(world(), std::move(ped));
}

void SimTest::load() {
  // DllMain runs inside asLoader, so its calls are made in the loader's place; a wrong result
  // fails the test without stopping it.
  sim::asLoader(module, [this] { EXPECT_EQ(DllMain(module, DLL_PROCESS_ATTACH, nullptr), TRUE); });
}

void SimTest::unload() {
  sim::asLoader(module, [this] { EXPECT_EQ(DllMain(module, DLL_PROCESS_DETACH, nullptr), TRUE); });
}

}  // namespace twinholster::testing
