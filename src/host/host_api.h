// The nine functions the plugin imports from ScriptHookRDR2.dll, declared from the boundary's rows
// in the types of boundary/host_types.h, the plugin's two entry points among them. Their C++ types
// fix the decorated names the real library exports.
#pragma once

#include "host/platform.h"

// GCC cannot emit the '?'-decorated names that the host exports, so the mingw build declares
// plain C names and its import library maps each one to its decorated export.
#if defined(_WIN32) && !defined(_MSC_VER)
#define TWINHOLSTER_HOST_LINKAGE extern "C"
#else
#define TWINHOLSTER_HOST_LINKAGE
#endif

#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  TWINHOLSTER_HOST_LINKAGE result name parameters;
#include "boundary/host_functions.def"
