// The benchmark worlds played by the plugin linked in: its tick as scriptMain plays it, and
// each world brought to its measured state by the plugin's own ticks.
#pragma once

#include "bench/worlds.h"

namespace bench {

// The plugin's whole work of one tick, as scriptMain does it but for the yield.
void pluginTick(BenchWorld& world);

// N peds that the plugin has already met and armed: after the first tick, and one tick more,
// as in a running game.
void setUpSteadyState(BenchWorld& world, int peds);
// Churn's world after its first tick and the settling ticks, the plugin's list holding the N
// living peds, oldest first.
void setUpChurn(BenchWorld& world, int peds);
// N peds that the plugin met once, so that its list and the host's storage have grown; then
// they and the list are made new again by startFirstContact.
void setUpFirstContact(BenchWorld& world, int peds);

// Before each first-contact tick: every ped is new again. resetList also empties the plugin's
// list, keeping its storage, as the arming pass leaves it once all its peds are gone.
void startFirstContact(BenchWorld& world, bool resetList);

// Whether the plugin's list holds exactly N records, every one of them armed.
bool allTrackedAndArmed(const BenchWorld& world);

}  // namespace bench
