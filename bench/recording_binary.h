// What differs between the two recording-cost binaries, which share one benchmark source: the
// recorded one has the recording layer between the plugin and the simulated host and a folder
// for its traces; the plain one links the plugin straight to the host and has neither.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Before the plugin is loaded: where its trace goes, and no size cap to end it early.
void prepareRecording();
// Whether a trace is being written now; always true in the plain binary.
bool recordingNow();
// Until the writer has taken every call recorded so far; at once in the plain binary.
void awaitWriter();
// After the unload: the size of its one trace, which is removed (0 in the plain
// binary); false, with the reason, when the trace is not there whole, its text closed by an
// unload.
bool finishRecording(std::uint64_t& bytes, std::string& why);

}  // namespace bench
