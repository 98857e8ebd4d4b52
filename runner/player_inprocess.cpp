// The in-process binding: the plugin is linked into the runner, DllMain is called as the
// host's loader would call it, and the script runs on the runner's own stack.
#include "runner/player.h"

#include <exception>

#include "host/dll_main.h"
#include "sim/inprocess.h"

namespace runner {

namespace {

// Stands in for the module handle a loader would pass; any distinct non-null value serves.
const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x180000000ULL);

}  // namespace

bool playPlugin(int ticks, std::string& error) {
  sim::asLoader(kModule, [] { DllMain(kModule, DLL_PROCESS_ATTACH, nullptr); });
  if (sim::simulator().script == nullptr) {
    error = "the plugin registered no script when it was loaded";
    return false;
  }
  try {
    sim::playRegisteredScript(ticks);
  } catch (const std::exception& e) {
    error = std::string("the script ended with an exception: ") + e.what();
    return false;
  }
  sim::asLoader(kModule, [] { DllMain(kModule, DLL_PROCESS_DETACH, nullptr); });
  return true;
}

}  // namespace runner
