// The player of the native build: the plugin is linked in, so DllMain is called as the loader
// would call it, and the script runs on this stack until scriptWait throws the end of the run.
#include "host/dll_main.h"
#include "runner/player.h"
#include "sim/inprocess.h"

namespace runner {

namespace {

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);

bool callDllMain(DWORD reason) {
  BOOL result = FALSE;
  sim::asLoader(kModule, [&] { result = DllMain(kModule, reason, nullptr); });
  return result != FALSE;
}

}  // namespace

bool playPlugin(std::int64_t ticks, std::string& error, const std::string& /*pluginFile*/) {
  if (!callDllMain(DLL_PROCESS_ATTACH)) {
    error = "DllMain refused the process attach";
    return false;
  }
  sim::playRegisteredScript(ticks);
  callDllMain(DLL_PROCESS_DETACH);
  const sim::Simulator& sim = sim::simulator();
  if (sim.script != nullptr || sim.keyHandler != nullptr) {
    sim::fault("the plugin is still registered after unloading");
  }
  return true;
}

}  // namespace runner
