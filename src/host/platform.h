// The one place that knows the operating system: Windows brings its own types, and elsewhere
// stand-ins of the same widths let every plugin file, DllMain included, build and run unchanged.
#pragma once

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else

#include <cstdint>

// Only Windows decorates names with the handle's type; elsewhere any pointer type of its own does.
struct ModuleInstance;
using HINSTANCE = ModuleInstance*;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = std::int32_t;
using UINT64 = std::uint64_t;
using LPVOID = void*;

#define WINAPI
#define TRUE 1
#define FALSE 0
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Milliseconds since the system started; off Windows the simulated host provides it.
DWORD GetTickCount();

#endif
