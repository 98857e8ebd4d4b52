// Playing a scenario or replaying a trace with the plugin, wherever the plugin runs: in this
// process (the native build linked in, or twinholster.asi loaded beside the stand-in host on
// Windows), or under Wine from Linux. Either way every call reaches the caller's consumer as it
// happens.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calls/departure.h"
#include "runner/scenario.h"
#include "sim/simulator.h"
#include "trace/trace_reader.h"

namespace runner {

struct PlayOutcome {
  bool played = false;              // false: the plugin could not be loaded, run or unloaded at all
  std::string error;                // why not
  std::vector<std::string> faults;  // the host's faults, the first ones word for word
  std::uint64_t faultCount = 0;
  // A replay: where the plugin first asked what was not recorded.
  calls::Departure departure;
  // A replay whose trace turned out malformed while it played: the line and what is wrong.
  bool malformed = false;
  trace::TraceProblem problem;
  // A replay: every byte of the trace's file read to play it, so that the caller can tell
  // whether they are the bytes it checked; none when they could not all be read.
  std::optional<trace::SourceBytes> traceRead;
};

// A fresh simulator with the scenario's world, the plugin played in it for `ticks` ticks; on
// Windows pluginFile names the .asi to load (the recording build, say).
PlayOutcome playHere(const Scenario& scenario, std::int64_t ticks, const sim::CallConsumer& onCall,
                     const std::string& pluginFile = "twinholster.asi");
// The same, the play sharing the scenario with the caller instead of holding a copy.
PlayOutcome playHere(std::shared_ptr<const Scenario> scenario, std::int64_t ticks,
                     const sim::CallConsumer& onCall);
// A fresh simulator that answers from the trace (checked already), the plugin played in it for
// `ticks` ticks, the trace's complete ones; the rest of the stream is read once the play is
// over, into the outcome's traceRead.
PlayOutcome replayHere(std::istream& trace, std::int64_t ticks, const sim::CallConsumer& onCall);

}  // namespace runner
