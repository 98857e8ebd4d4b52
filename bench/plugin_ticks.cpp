// The in-process plugin's ticks over the benchmark worlds.
#include "bench/plugin_ticks.h"

#include <algorithm>

#include "arming/arming_pass.h"
#include "catalogue/holster_belts.h"

namespace bench {

namespace {

void startPlugin(BenchWorld& world) {
  world.plugin =
      twinholster::PluginState{twinholster::buildHolsterBeltSet(twinholster::holsterBeltNames), {}};
}

}  // namespace

void pluginTick(BenchWorld& world) {
  // Discovery goes first so that a ped it adds to the list is visited by the arming pass in the
  // same tick.
  twinholster::discoveryPass(world.plugin.trackedPeds, world.listing);
  twinholster::armingPass(world.plugin);
}

void setUpSteadyState(BenchWorld& world, int peds) {
  buildWorld(world, peds, peds);
  startPlugin(world);
  pluginTick(world);
  pluginTick(world);
}

void setUpChurn(BenchWorld& world, int peds) {
  buildChurnWorld(world, peds);
  startPlugin(world);
  pluginTick(world);
  // Each change comes before its tick, as in the measured loop, so set-up ends on a finished tick
  // and the next change begins a measured one.
  for (int tick = 0; tick < churnSettlingTicks(world); ++tick) {
    changeChurn(world);
    pluginTick(world);
  }
}

void setUpFirstContact(BenchWorld& world, int peds) {
  buildWorld(world, peds, peds);
  startPlugin(world);
  pluginTick(world);
  startFirstContact(world, true);
}

void startFirstContact(BenchWorld& world, bool resetList) {
  renewPeds(world);
  if (resetList) {
    // The records and the handles describe the same peds, so they are emptied together. Clearing a
    // vector keeps its capacity, so refilling it to the same N allocates nothing.
    world.plugin.trackedPeds.records.clear();
    twinholster::clearHandles(world.plugin.trackedPeds.handles);
  }
}

bool allTrackedAndArmed(const BenchWorld& world) {
  const std::vector<twinholster::TrackedPed>& records = world.plugin.trackedPeds.records;
  // The size is compared first because all_of is true of an empty list. With N = 64, 63 armed
  // records fail here.
  return records.size() == static_cast<std::size_t>(world.peds) &&
         std::all_of(records.begin(), records.end(), [&world](const twinholster::TrackedPed& r) {
           return r.armed == 1 && r.secondaryWeapon == world.counterpart;
         });
}

}  // namespace bench
