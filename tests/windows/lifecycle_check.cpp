// Loads the real twinholster.asi beside the stand-in host and checks what it asks of the host
// while loading, living and unloading: the script registered with the .asi's own module handle,
// then the handler; the reverse on unload; nothing at all for a thread or a keyboard message.
#include "boundary/host_types.h"

#include <cstdint>
#include <string>
#include <vector>

#include "calls/call_line.h"
#include "runner/player.h"
#include "sim/simulator.h"
#include "tests/windows/expect.h"

namespace {

using windows_check::expect;

// The key codes at the edges of the plugin's table: first, last, one past, the largest.
constexpr std::uint32_t kEdgeKeys[] = {0, 254, 255, 4294967295u};

HMODULE moduleContaining(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      static_cast<LPCWSTR>(address), &module);
  return module;
}

DWORD WINAPI doNothing(void*) {
  return 0;
}

// Runs at the start of the one tick, while the plugin is loaded and registered.
void whileLoaded(sim::World&, int) {
  const sim::Simulator& sim = sim::simulator();
  const HMODULE plugin = GetModuleHandleW(L"twinholster.asi");
  expect(plugin != nullptr, "twinholster.asi is loaded while its script runs");
  expect(sim.registeredModule == plugin, "the script is registered with the .asi's own handle");
  expect(moduleContaining(reinterpret_cast<const void*>(sim.script)) == plugin,
         "the registered script lies in the .asi");
  expect(moduleContaining(reinterpret_cast<const void*>(sim.keyHandler)) == plugin,
         "the registered keyboard handler lies in the .asi");

  // The plugin's DllMain sees this thread attach and detach.
  HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
  expect(thread != nullptr, "a thread can be started");
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  for (std::uint32_t key : kEdgeKeys) sim::deliverKey(sim::KeyMessage{key, 1, 0x1E, 0, 0, 0, 1});
}

}  // namespace

int main() {
  sim::resetSimulator();
  sim::simulator().changes = whileLoaded;
  std::vector<std::string> logged;
  sim::simulator().onCall = [&logged](const calls::Call& call) {
    logged.push_back(calls::describeCall(call));
  };
  std::string error;
  const bool played = runner::playPlugin(1, error);
  expect(played, "the plugin loads, plays and unloads: " + error);
  expect(GetModuleHandleW(L"twinholster.asi") == nullptr, "twinholster.asi is unloaded after");

  const std::vector<std::string> expected = {
      "scriptRegister(own module)",
      "keyboardHandlerRegister(own handler)",
      // The deliveries themselves are logged; the plugin answers none with a host call.
      "keyboardMessage(0, 1, 30, 0, 0, 0, 1)",
      "keyboardMessage(254, 1, 30, 0, 0, 0, 1)",
      "keyboardMessage(255, 1, 30, 0, 0, 0, 1)",
      "keyboardMessage(4294967295, 1, 30, 0, 0, 0, 1)",
      "scriptStart()",
      "worldGetAllPeds(1024)",
      "scriptWait(0)",
      "scriptUnregister(own module)",
      "keyboardHandlerUnregister(own handler)",
  };
  expect(logged == expected, "the host saw exactly the expected calls");
  if (logged != expected) {
    std::fprintf(stderr, "expected:\n");
    for (const std::string& call : expected) std::fprintf(stderr, "  %s\n", call.c_str());
    std::fprintf(stderr, "logged:\n");
    for (const std::string& call : logged) std::fprintf(stderr, "  %s\n", call.c_str());
  }
  for (const std::string& fault : sim::simulator().faults) expect(false, "host fault: " + fault);
  return windows_check::finish();
}
