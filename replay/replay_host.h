// The recorded host: answers the plugin from a trace of a game as it was played, in the place
// of the simulated world, through the simulator's answers. Each call is answered as the game
// answered it once the plugin has been found to ask exactly what was recorded; keyboard
// messages are delivered where they were recorded, and where the trace shows the host starting
// the script afresh, the binding does so. The simulator keeps its own checks of the host's rules
// and records every call as in any run. It holds the trace's next call and nothing more.
#pragma once

#include <cstdint>
#include <istream>

#include "calls/call.h"
#include "calls/departure.h"
#include "sim/simulator.h"
#include "trace/trace_reader.h"

namespace replay {

struct Replay {
  trace::TraceReader reader;
  calls::Call next;       // the recorded call the plugin's next call must match
  bool haveNext = false;  // next holds one, not yet answered
  // The first call that differs from the recording; from then on nothing is compared,
  // everything is answered with zeros, and the run ends with the tick.
  calls::Departure departure;
  bool malformed = false;  // the trace turned out malformed while playing: reader.problem
};

// Opens the trace for a replay and puts it in the simulator's answers; false, with the reader's
// problem set, when it is not a trace this runner reads.
bool startReplay(Replay& replay, std::istream& in, sim::Simulator& simulator);

}  // namespace replay
