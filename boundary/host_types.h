// The types the host's rows are written in, defined once for the plugin and the tools: Windows
// brings its own, and elsewhere stand-ins of the same widths and signedness let every file that
// speaks of a host call build and run unchanged. Also the types of the plugin's two entry points,
// which the host functions take.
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

#endif

// A type's name and a parameter list are no expressions, so they cannot stand in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TWINHOLSTER_PLUGIN_ENTRY(name, type, parameters) using type = void(*) parameters;
// NOLINTEND(bugprone-macro-parentheses)
#include "boundary/host_functions.def"
