// The host below the recording layer, to which the layer hands each of the plugin's nine calls:
// the boundary's functions under the names next_<function>. In twinholster-trace.asi they are
// the real ScriptHookRDR2.dll's exports (an import definition made from the boundary's rows);
// natively, the simulator (sim/inprocess_host.cpp bound below the layer).
#pragma once

#include "host/host_api.h"

#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  TWINHOLSTER_HOST_LINKAGE result next_##name parameters;
#include "boundary/host_functions.def"
