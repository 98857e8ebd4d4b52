// The table through which the stand-in ScriptHookRDR2.dll hands each host call to the
// simulator in the program that loaded it: one entry per host function of the boundary, with
// its exact type. Shared by the stand-in and the Windows player.
#pragma once

#include "boundary/host_types.h"

struct StandinHostTable {
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  result(*name) parameters;
#include "boundary/host_functions.def"
};

// The stand-in's one plain export: copies the table; null uninstalls it.
using StandinInstall = void (*)(const StandinHostTable* table);

inline constexpr const char* kStandinInstallExport = "standinInstall";
