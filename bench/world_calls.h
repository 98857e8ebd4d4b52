// The calls each benchmark world's tick makes, ped by ped, made of the plugin's calls as the
// tests write them out once (tests/support/plugin_calls.h): the floors make them on the host,
// and worlds.cpp counts them. The worlds' script decides which visit a ped gets: a floor knows it,
// where the plugin finds it out.
#pragma once

#include "bench/worlds.h"
#include "tests/support/plugin_calls.h"

namespace bench {

// Discovery's questions about a listed ped that the plugin takes (or has taken).
template <typename Calls>
void listedPed(Calls& calls, sim::Handle ped) {
  twinholster::plugin_calls::discoveryOf(calls, ped, twinholster::plugin_calls::Listed::eligible);
}

// A tracked ped found dead.
template <typename Calls>
void deadVisit(Calls& calls, sim::Handle ped) {
  twinholster::plugin_calls::dropCheck(calls, ped, twinholster::plugin_calls::Fate::dead);
}

// An armed ped that still has its counterpart.
template <typename Calls>
void armedVisit(Calls& calls, const BenchWorld& world, sim::Handle ped) {
  twinholster::plugin_calls::dropCheck(calls, ped);
  twinholster::plugin_calls::armedCheck(calls, ped, world.counterpart);
}

// A new ped: its belt found at the last of its components, then armed with its revolver and
// the revolver's counterpart.
template <typename Calls>
void firstVisit(Calls& calls, const BenchWorld& world, sim::Handle ped) {
  namespace plugin = twinholster::plugin_calls;
  plugin::dropCheck(calls, ped);
  plugin::holsterSearch(calls, ped, kComponentsPerPed);
  plugin::Attempt attempt;
  attempt.ped = ped;
  attempt.carried = world.carried;
  attempt.name = kCarriedName;
  attempt.nameHash = world.carried;
  attempt.counterpart = kCounterpartName;
  attempt.counterpartHash = world.counterpart;
  attempt.addReason = world.addReason;
  plugin::armingAttempt(calls, attempt);
}

}  // namespace bench
