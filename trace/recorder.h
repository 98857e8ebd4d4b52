// One recording, from a load of the plugin to its unload: the trace file, its buffer, and the
// lines of the calls the recording layer hands it, written by the call log's own writer. It
// begins at the plugin's first registration and ends at its last unregistration; nothing here
// throws, allocates, or lets a failure reach the plugin.
#pragma once

#include <cstdint>

#include "calls/call.h"

namespace trace {

// The size cap of the recordings that begin from now on (kDefaultSizeCap until changed, never
// below kMinSizeCap); for the native tests and benchmarks, since the .asi has no settings.
inline constexpr std::uint64_t kMinSizeCap = 4096;
void setSizeCap(std::uint64_t bytes) noexcept;
// Whether a trace is being written now.
bool isRecording() noexcept;

// Creates the recording's file, named for the local date and time, and writes its header. Once a
// load: when that fails nothing is recorded until the unload.
void beginRecording() noexcept;
// Writes the closing line of an unload and closes the file.
void endRecording() noexcept;

// Writes the call's line. Its tick is the recording's own count: 0 for the registrations while
// loading, then from 1, one more after each scriptWait. The call's views are read now.
void recordCall(calls::Call& call) noexcept;
// The plugin made a call that no trace line can hold: the recording ends, saying which.
void stopUnrecordable(const char* what) noexcept;

}  // namespace trace
