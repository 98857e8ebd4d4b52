// The simulated worlds the benchmarks play: peds dressed and armed alike, a steady crowd, a
// crowd of which a tenth dies and is replaced every tick, and a crowd met for the first time.
// Both a plugin benchmark and its floor play the same world, from the same state; the soaks
// play the churn for a long run. Only the simulator is touched here: who plays the ticks is the
// caller's.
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

// How churn's peds come back: under the handles they had, as the game hands handles out again,
// or under handles never used before, as a long run meets them.
enum class Handles { reused, fresh };

struct BenchWorld {
  int peds = 0;                       // N: the peds the plugin tracks after every tick
  int replaced = 0;                   // churn: the peds that die, and the new ones, at each tick
  std::size_t oldest = 0;             // churn: position in world.peds of the oldest tracked ped
  std::vector<sim::Handle> dying;     // the peds that died for this tick, oldest first
  Handles handles = Handles::reused;  // churn's
  sim::Handle nextHandle = 0;         // churn, fresh handles: the next one handed out

  std::uint32_t carried = 0;  // the game's hashes of the names above
  std::uint32_t counterpart = 0;
  std::uint32_t addReason = 0;
  std::vector<std::uint32_t> components;  // the clothing, in index order

  twinholster::PluginState plugin;          // the in-process plugin's; unused by a loaded one
  twinholster::PedListingBuffer listing{};  // the listing buffer of the tick's player
};

// A fresh simulator in the script's context its calls unrecorded, the weapons and clothing of
// every benchmark ped, and `inWorld` peds that nobody has met yet; N = peds.
void buildWorld(BenchWorld& world, int peds, int inWorld);
// Churn's world: N peds and a tenth of N (at least one) more, dead, so that the first change
// has ones to bring back. The listing holds the N living peds, oldest first: the dead are no
// longer listed, so that N = 1024 still fits the listing.
void buildChurnWorld(BenchWorld& world, int peds, Handles handles = Handles::reused);
// After churn's first tick, the changes and ticks it takes for every ped of the world to have
// been armed once: from then on neither the plugin's list nor the host's storage grows.
int churnSettlingTicks(const BenchWorld& world);

// The change before each churn tick: the oldest peds die and drop out of the listing, and the
// peds that died at the tick before come back as new ones at its end (the game hands handles
// out again, or fresh ones). A few stores per replaced ped, and the listing copied in its new
// order; with fresh handles, the host's ped table rebuilt once per replaced ped as well.
void changeChurn(BenchWorld& world);
// Every ped new again, and listed: alive, nothing given, nothing set.
void renewPeds(BenchWorld& world);
// Every ped dead and no longer listed, so that the next tick drops them all; they are the dying
// of that tick.
void retirePeds(BenchWorld& world);

// Whether every ped of the world that is alive holds the counterpart, as every tick of these
// worlds but retirePeds' leaves them; and how many are alive.
bool everyLivingPedArmed(const BenchWorld& world);
std::size_t livingPeds();

// The natives that one tick of each world must make, counted from the calls of its visits
// (world_calls.h).
std::uint64_t steadyStateNatives(const BenchWorld& world);
std::uint64_t churnNatives(const BenchWorld& world);
std::uint64_t firstContactNatives(const BenchWorld& world);
std::uint64_t retiredNatives(const BenchWorld& world);

}  // namespace bench
