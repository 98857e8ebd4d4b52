// The simulated worlds the benchmarks play: peds dressed and armed alike, a steady crowd, a
// crowd of which a tenth dies and is replaced every tick, and a crowd met for the first time.
// Both a plugin benchmark and its floor play the same world, from the same state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arming/discovery.h"
#include "host/plugin_state.h"
#include "sim/simulator.h"

namespace bench {

// Every benchmark ped wears 8 clothing components with its holster belt last, and carries a
// revolver whose dual-wield counterpart the game knows.
inline constexpr int kComponentsPerPed = 8;
inline constexpr const char* kCarriedName = "WEAPON_REVOLVER_CATTLEMAN";
inline constexpr const char* kCounterpartName = "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD";
inline constexpr const char* kAddReasonName = "ADD_REASON_DEFAULT";

struct BenchWorld {
  int peds = 0;                    // N: the peds the plugin tracks after every tick
  int replaced = 0;                // churn: the peds that die, and the new ones, at each tick
  std::size_t oldest = 0;          // churn: position in world.peds of the oldest tracked ped
  std::vector<sim::Handle> dying;  // churn: the peds that died for this tick, oldest first

  std::uint32_t carried = 0;  // the game's hashes of the names above
  std::uint32_t counterpart = 0;
  std::uint32_t addReason = 0;
  std::vector<std::uint32_t> components;  // the clothing, in index order

  twinholster::PluginState plugin;
  twinholster::PedListingBuffer listing{};
};

// A fresh simulator in the script's context, its calls unrecorded, and N peds that the plugin has
// already met and armed: after the first tick, and one tick more, as in a running game.
void setUpSteadyState(BenchWorld& world, int peds);
// As steady state, with a tenth of N (at least one) more peds in the world, dead, so that the
// first change has ones to bring back. The listing holds the N living peds, oldest first: the
// dead are no longer listed, so that N = 1024 still fits the listing.
void setUpChurn(BenchWorld& world, int peds);
// N peds that the plugin met once, so that its list and the host's storage have grown; then
// they and the list are made new again by startFirstContact.
void setUpFirstContact(BenchWorld& world, int peds);

// The change before each churn tick: the oldest peds die and drop out of the listing, and the
// peds that died at the tick before come back as new ones at its end (the game hands handles
// out again). A few stores per replaced ped, and the listing copied in its new order.
void changeChurn(BenchWorld& world);
// Before each first-contact tick: every ped is new again. resetList also empties the plugin's
// list, keeping its storage, as the arming pass leaves it once all its peds are gone.
void startFirstContact(BenchWorld& world, bool resetList);

// The plugin's whole work of one tick, as scriptMain does it but for the yield.
void pluginTick(BenchWorld& world);

// The natives that one tick of each world must make.
std::uint64_t steadyStateNatives(const BenchWorld& world);
std::uint64_t churnNatives(const BenchWorld& world);
std::uint64_t firstContactNatives(const BenchWorld& world);

// Whether the plugin's list holds exactly N records, every one of them armed.
bool allTrackedAndArmed(const BenchWorld& world);

}  // namespace bench
