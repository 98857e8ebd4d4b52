// A million ticks of churn: peds die, their bodies go, new peds take their place. The list must
// never hold more records than there are live tracked peds, and memory must stay flat.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "arming/arming_pass.h"
#include "arming/discovery.h"
#include "host/plugin_state.h"
#include "sim/game_hash.h"
#include "sim/simulator.h"

namespace {

using namespace twinholster;

constexpr int kCrowd = 64;
constexpr int kChurnEvery = 10;  // one ped in ten dies each tick

long residentKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

sim::SimPed armedLooking(sim::Handle handle, std::uint32_t weapon) {
  sim::SimPed ped;
  ped.handle = handle;
  ped.components = {sim::gameHash("hat_mr1_001"), sim::gameHash("belt_mr1_002_holster")};
  ped.firstSlotWeapon = weapon;
  return ped;
}

}  // namespace

int main(int argc, char** argv) {
  const long ticks = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000000;
  sim::resetSimulator();
  sim::Simulator& host = sim::simulator();
  host.logging = false;
  host.context = sim::Context::script;
  const std::uint32_t weapon = sim::addWeapon(host.world, "WEAPON_REVOLVER_SCHOFIELD");
  sim::addWeapon(host.world, "WEAPON_REVOLVER_SCHOFIELD_DUALWIELD");
  sim::Handle nextHandle = 1;
  for (int i = 0; i < kCrowd; ++i) sim::addPed(host.world, armedLooking(nextHandle++, weapon));

  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  PedListingBuffer listing{};
  long startKiB = 0;
  std::vector<sim::Handle> dying;
  for (long tick = 1; tick <= ticks; ++tick) {
    host.tick = static_cast<int>(tick);
    // Last tick's dead are carried off and replaced; then a tenth of the crowd dies.
    for (sim::Handle handle : dying) {
      sim::removePed(host.world, handle);
      sim::addPed(host.world, armedLooking(nextHandle++, weapon));
    }
    dying.clear();
    for (std::size_t i = 0; i < host.world.peds.size(); i += kChurnEvery) {
      sim::SimPed& ped =
          host.world.peds[(i + static_cast<std::size_t>(tick)) % host.world.peds.size()];
      if (ped.dead) continue;
      ped.dead = true;
      dying.push_back(ped.handle);
    }

    discoveryPass(state.trackedPeds, listing);
    armingPass(state);

    std::size_t live = 0;
    for (const sim::SimPed& ped : host.world.peds) live += ped.exists && !ped.dead ? 1 : 0;
    if (state.trackedPeds.records.size() > live) {
      std::fprintf(stderr, "tick %ld: %zu records for %zu live peds\n", tick,
                   state.trackedPeds.records.size(), live);
      return 1;
    }
    if (!host.faults.empty()) {
      std::fprintf(stderr, "tick %ld: %s\n", tick, host.faults.front().c_str());
      return 1;
    }
    if (tick == 1000) startKiB = residentKiB();
  }
  const long endKiB = residentKiB();
  std::printf(
      "%ld ticks of churn, %d peds, %d handles used; resident memory %ld KiB after "
      "1000 ticks, %ld KiB at the end\n",
      ticks, kCrowd, nextHandle - 1, startKiB, endKiB);
  if (ticks > 1000 && endKiB - startKiB > 1024) {
    std::fprintf(stderr, "memory grew by %ld KiB\n", endKiB - startKiB);
    return 1;
  }
  return 0;
}
