// One recording, from a load of the plugin to its unload. It begins at the plugin's first
// registration and ends at its last unregistration. In the frame a call is only copied into the
// ring (recorder_ring.h); the writer, a thread of its own, counts the ticks, writes each call's
// line with the call log's own writer, compresses the lines into a zstd frame and writes it to
// the trace file. Nothing here throws, and no failure reaches the plugin.
#pragma once

#include <cstddef>
#include <cstdint>

#include "calls/call.h"

namespace trace {

// The size cap of the recordings that begin from now on, in bytes of the compressed file
// (kDefaultSizeCap until changed, never below kMinSizeCap); for the native tests and
// benchmarks, since the .asi has no settings. setRingRoom (recorder_ring.h) is the same for the
// ring's room.
inline constexpr std::uint64_t kMinSizeCap = 4096;
void setSizeCap(std::uint64_t bytes) noexcept;
// Whether calls are being recorded now.
bool isRecording() noexcept;

// Creates the recording's file, named for the local date and time, and puts its header in
// place. Once a load: when that fails nothing is recorded until the unload.
void beginRecording() noexcept;
// Ends the recording of an unload: the writer writes what the ring holds and the closing line,
// and the file is closed before this returns.
void endRecording() noexcept;

// Copies the call into the ring; the writer counts its tick. The call's views are read now.
void recordCall(const calls::Call& call) noexcept;
// The same for a native of the script's whose record reads nothing through its words (most of
// them), straight from the words as pushed and the result slot; false, with nothing recorded, for
// any other, which goes through recordCall.
bool recordPlainNative(calls::CallKind kind, const std::uint64_t* words, std::size_t count,
                       std::uint64_t result) noexcept;
// The plugin made a call that no trace line can hold: the recording ends, saying which.
void stopUnrecordable(const char* what) noexcept;

// For the native tests and benchmarks: waits until the writer has taken every call recorded so
// far and is back in its wait (or the recording is over); and holds the writer, which takes
// nothing while held.
void awaitWritten() noexcept;
void holdWriter(bool held) noexcept;

}  // namespace trace
