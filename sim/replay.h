// The recorded host: answers the plugin from a trace of a game as it was played instead of from the
// simulated world. Each call is answered as the game answered it, in order, once the plugin has
// been found to ask exactly what was recorded (which call, argument words, strings by content);
// keyboard messages are delivered where they were recorded. The simulator keeps its own checks
// of the host protocol and records every call as in any run. It holds one tick of the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>

#include "trace/trace_reader.h"

namespace sim {

struct Replay {
  trace::TraceReader reader;
  trace::TraceTick tick;  // the records being answered
  std::size_t next = 0;   // the next of them
  bool loaded = false;    // tick holds the records of the current tick
  int calls = 0;          // the plugin's calls so far in this tick, for messages
  // The first call that differs from the recording, in words; from then on nothing is compared
  // and everything is answered with zeros, and the run ends with the tick.
  std::string departure;
};

struct LoggedCall;

// Opens the trace (whose header has been checked already) for a replay; false when it is not a
// trace after all, with the reader's problem set.
bool openReplay(Replay& replay, std::istream& in);

// The recorded host's side of each host function, for the simulator that has a replay. Each
// host function delivers the keyboard messages recorded before its call first, before it
// starts its own record.
void replayKeysBefore(Replay& replay);
void replayRegistration(Replay& replay, trace::Registration call);
// The count recorded; `written` says how many handles went into the array.
int replayListing(Replay& replay, int* handles, int capacity, int& written);
// Sets the simulator's result slot (and the name buffer, and the out-values) as recorded.
void replayNative(Replay& replay, std::uint64_t hash, const std::uint64_t* words, std::size_t count,
                  LoggedCall* logged);
void replayWait(Replay& replay, std::uint32_t milliseconds);
// The start of a tick, before the script runs it: the messages recorded first are delivered.
void replayTickStart(Replay& replay);

}  // namespace sim
