// The nine functions the plugin imports from ScriptHookRDR2.dll and the types of the two it hands
// the host, declared from the boundary's rows. Their C++ types fix the decorated names the real
// library exports.
#pragma once

#include "host/platform.h"

// GCC cannot emit the '?'-decorated names that the host exports, so the mingw build declares
// plain C names and its import library maps each one to its decorated export.
#if defined(_WIN32) && !defined(_MSC_VER)
#define TWINHOLSTER_HOST_LINKAGE extern "C"
#else
#define TWINHOLSTER_HOST_LINKAGE
#endif

// The types of the plugin's two entry points, which the host functions below take. A type's name
// and a parameter list are no expressions, so they cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TWINHOLSTER_PLUGIN_ENTRY(name, type, parameters) using type = void(*) parameters;
// NOLINTEND(bugprone-macro-parentheses)
#include "boundary/host_functions.def"

#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  TWINHOLSTER_HOST_LINKAGE result name parameters;
#include "boundary/host_functions.def"
