// One recording, from a load of the plugin to its unload: the trace file, its buffer, and the
// lines the recording layer asks for. It begins at the plugin's first registration and ends at
// its last unregistration;
// nothing here throws, allocates, or lets a failure reach the plugin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "trace/trace_records.h"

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

void recordRegistration(Registration call) noexcept;
void recordListing(std::int32_t capacity, std::int32_t count, const std::int32_t* handles) noexcept;
// The native's words as pushed and the slot nativeCall returned; strings, out-values and the
// answer's text are read through the pointers now, before the plugin's next call.
void recordNative(std::uint64_t hash, const std::uint64_t* words, std::size_t count,
                  const std::uint64_t* slot) noexcept;
void recordKeyboardMessage(const KeyboardMessage& message) noexcept;
// The end of a tick: the line, and everything buffered written out.
void recordTickEnd(std::uint32_t milliseconds) noexcept;
// The plugin made a call that no trace line can hold: the recording ends, saying which.
void stopUnrecordable(const char* what) noexcept;

}  // namespace trace
