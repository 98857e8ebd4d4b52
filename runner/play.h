// Playing a scenario with the plugin, wherever the plugin runs: in this process (the native
// build linked in, or twinholster.asi loaded beside the stand-in host on Windows), or under Wine
// from Linux. Either way every call reaches the caller's consumer as it happens.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runner/scenario.h"
#include "sim/simulator.h"

namespace runner {

struct PlayOutcome {
  bool played = false;              // false: the plugin could not be loaded, run or unloaded at all
  std::string error;                // why not
  std::vector<std::string> faults;  // the host's faults, the first ones word for word
  std::uint64_t faultCount = 0;
};

// A fresh simulator with the scenario's world, the plugin played in it for `ticks` ticks.
PlayOutcome playHere(const Scenario& scenario, int ticks, const sim::CallConsumer& onCall);

}  // namespace runner
