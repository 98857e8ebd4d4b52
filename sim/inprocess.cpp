// The host functions of the native build, routed to the one simulator.
#include "sim/inprocess.h"

#include "host/host_api.h"

namespace sim {

void playRegisteredScript(int ticks) {
  Simulator& sim = simulator();
  if (sim.script == nullptr) {
    fault("no script registered");
    return;
  }
  sim.lastTick = sim.tick + ticks;
  if (!advanceTick()) return;
  const Context previous = sim.context;
  sim.context = Context::script;
  try {
    sim.script();
  } catch (const RunOver&) {
  } catch (...) {
    sim.context = previous;
    throw;
  }
  sim.context = previous;
}

}  // namespace sim

void scriptRegister(HINSTANCE module, void (*script)()) {
  sim::hostScriptRegister(module, script);
}

void scriptUnregister(HINSTANCE module) {
  sim::hostScriptUnregister(module);
}

void keyboardHandlerRegister(KeyboardHandler handler) {
  sim::hostKeyboardHandlerRegister(handler);
}

void keyboardHandlerUnregister(KeyboardHandler handler) {
  sim::hostKeyboardHandlerUnregister(handler);
}

void scriptWait(DWORD milliseconds) {
  sim::hostScriptWait(milliseconds);
  if (!sim::advanceTick()) throw sim::RunOver{};
}

int worldGetAllPeds(int* handles, int capacity) {
  return sim::hostWorldGetAllPeds(handles, capacity);
}

void nativeInit(UINT64 nativeHash) {
  sim::hostNativeInit(nativeHash);
}

void nativePush64(UINT64 argumentWord) {
  sim::hostNativePush64(argumentWord);
}

UINT64* nativeCall() {
  return sim::hostNativeCall();
}

DWORD GetTickCount() {
  return sim::hostTickCount();
}
