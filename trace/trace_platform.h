// The few things the recording layer asks of the operating system: the local time, a new file
// beside the module that holds the layer, writes, its own module's handle, and a lock.
// trace_platform_windows.cpp serves twinholster-trace.asi; trace_platform_posix.cpp the native
// tests and benchmarks. None throws.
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
void closeFile(TraceFile& file) noexcept;

// Whether a module handle is that of the module this code lies in: the plugin registering its
// script with its own handle, as it must.
bool isOwnModule(const void* module) noexcept;

// Keeps the lines of the script and of the keyboard handler, which the host may call from
// another thread, from tearing each other.
void lockTrace() noexcept;
void unlockTrace() noexcept;

}  // namespace trace
