// The stand-in ScriptHookRDR2.dll: a trampoline with the host's nine exports, each forwarded to
// the table the player installed. The simulator itself lives in the player's program.
#include <cstdio>
#include <cstdlib>

// Its exports are the functions the plugin declares, under the same linkage.
#include "host/host_api.h"
#include "sim/standin/host_table.h"

namespace {

StandinHostTable installed{};
bool isInstalled = false;

// A plugin loaded without a player has no host to talk to: stop loudly rather than guess.
const StandinHostTable& host(const char* function) {
  if (!isInstalled) {
    std::fprintf(stderr, "ScriptHookRDR2 stand-in: %s called before standinInstall\n", function);
    std::abort();
  }
  return installed;
}

}  // namespace

extern "C" void standinInstall(const StandinHostTable* table) {
  isInstalled = table != nullptr;
  if (isInstalled) installed = *table;
}

#define TWINHOLSTER_HOST_FUNCTION(name, decorated, result, parameters, arguments, record) \
  result name parameters {                                                                \
    return host(#name).name arguments;                                                    \
  }
#include "boundary/host_functions.def"
