// The host functions linked in-process, each handed to the one simulator: under the plugin's own
// names for the plain plugin, or under the recording layer's names for the host below it.
#include "host/host_api.h"
#include "sim/simulator.h"

#ifdef TWINHOLSTER_BELOW_RECORDING_LAYER
#define TWINHOLSTER_BOUND(name) next_##name
#else
#define TWINHOLSTER_BOUND(name) name
#endif

// The argument list is the call's own parentheses, so it cannot stand in more.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  result TWINHOLSTER_BOUND(name) parameters {                                             \
    return sim::name arguments;                                                           \
  }
// NOLINTEND(bugprone-macro-parentheses)
#include "boundary/host_functions.def"
