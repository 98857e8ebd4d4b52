// A trace given to the runner to replay: read whole once before anything is played, so that a
// malformed one is refused with its line, and what the run needs known up front is known.
#pragma once

#include <string>

#include "runner/scenario.h"
#include "trace/trace_reader.h"

namespace runner {

struct ReplayFile {
  trace::Header header;
  trace::TraceEnding ending;
  trace::SourceBytes bytes;  // the file's, every one, as checked
  Scenario scenario;         // no peds, no weapons, no events: what the trace shows is all there is
  std::size_t widestSubject = 0;  // of the timeline's lines: the peds and keys the trace names
};

// False, with "file:line: what" or why the file cannot be read, for anything but a trace.
bool readReplayFile(const std::string& file, ReplayFile& replay, std::string& error);

// Where the recording of a trace ends, when it ends otherwise than with the plugin's unload, and
// what its last lines say of why, for a person.
struct RecordingEnd {
  bool early = false;     // it ends before the game unloaded the plugin; nothing else is set
  std::int64_t tick = 0;  // the tick it ends in, or before: the one after its complete ticks
  std::string where;      // "inside tick 5", "after tick 4", "while the plugin loads"
  std::string why;        // "it has no closing line: ..."
};
RecordingEnd recordingEnd(const ReplayFile& replay);

// Empty when the bytes read to play the trace are the bytes checked; otherwise "file: the trace
// changed while it was replayed ...", saying how.
std::string changedSinceChecked(const std::string& file, const ReplayFile& replay,
                                const trace::SourceBytes& played);

// How the trace ended, after the summary: empty when it ended with the plugin's unload.
std::string describeEnding(const ReplayFile& replay);

}  // namespace runner
