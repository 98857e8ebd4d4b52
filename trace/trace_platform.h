// The few things the recording layer asks of the operating system: the local time, a new file
// beside the module that holds the layer, writes, its own module's handle, and the writer's
// thread. trace_platform_windows.cpp serves twinholster-trace.asi; trace_platform_posix.cpp the
// native tests and benchmarks. None throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

struct LocalTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalTime localTimeNow() noexcept;

// An open file: a HANDLE on Windows, a descriptor elsewhere; -1 when none is open.
struct TraceFile {
  std::intptr_t handle = -1;
};

// Creates the file `name` (plain ASCII) in the folder that holds the module this code lies in,
// or, on Windows, where that folder cannot be written, in the player's own
// %LOCALAPPDATA%\twinholster; it never replaces a file that is there. False when it cannot be
// created anywhere, or exists already.
bool createBesideModule(const char* name, TraceFile& file) noexcept;
// Writes all the bytes, or returns false.
bool writeAll(TraceFile& file, const char* bytes, std::size_t size) noexcept;
// Asks the system to put what was written on the disk, so that a power cut keeps it.
void flushToDisk(TraceFile& file) noexcept;
void closeFile(TraceFile& file) noexcept;

// Whether a module handle is that of the module this code lies in: the plugin registering its
// script with its own handle, as it must.
bool isOwnModule(const void* module) noexcept;

// The writer's thread, which runs `work` once. It is started from a call of the host's that
// comes outside the loader (on Windows a thread started while the loader runs cannot begin
// until it is done), and returns once the thread has begun. False when it cannot be started.
bool startWriter(void (*work)()) noexcept;
// How the writer's thread went.
enum class WriterEnd : std::uint8_t {
  finished,  // its work returned
  killed,    // it was ended first, wherever it was: a process that exits ends its other threads
};
// Waits until the thread started last is done, and lets it go. On Windows this may be called
// while the loader unloads the module: nothing of the module runs on that thread once this
// returns.
WriterEnd awaitWriter() noexcept;
// A wait of a millisecond or so, cut short by wakeWaiters where the system allows (natively):
// the writer's between its turns, and a test's for the writer.
void waitAWhile() noexcept;
void wakeWaiters() noexcept;
// Milliseconds on a clock that only goes forward.
std::uint64_t steadyMilliseconds() noexcept;

}  // namespace trace
