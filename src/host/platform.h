// The one place that knows the operating system: Windows brings its own types and functions, and
// elsewhere the stand-ins of the boundary's types and the few definitions below let every plugin
// file, DllMain included, build and run unchanged.
#pragma once

#include "boundary/host_types.h"

#if !defined(_WIN32)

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
