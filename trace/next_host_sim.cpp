// Natively, the host below the recording layer is the simulator, bound as sim/inprocess_host.cpp
// binds it for the plain plugin: the end of a run is thrown out of scriptWait, through the layer.
#include "sim/inprocess.h"
#include "trace/next_host.h"

void nextScriptRegister(HINSTANCE module, void (*script)()) {
  sim::hostScriptRegister(module, script);
}

void nextScriptUnregister(HINSTANCE module) {
  sim::hostScriptUnregister(module);
}

void nextKeyboardHandlerRegister(KeyboardHandler handler) {
  sim::hostKeyboardHandlerRegister(handler);
}

void nextKeyboardHandlerUnregister(KeyboardHandler handler) {
  sim::hostKeyboardHandlerUnregister(handler);
}

void nextScriptWait(DWORD milliseconds) {
  sim::hostScriptWait(milliseconds);
  if (!sim::advanceTick()) throw sim::RunOver{};
}

int nextWorldGetAllPeds(int* handles, int capacity) {
  return sim::hostWorldGetAllPeds(handles, capacity);
}

void nextNativeInit(UINT64 nativeHash) {
  sim::hostNativeInit(nativeHash);
}

void nextNativePush64(UINT64 argumentWord) {
  sim::hostNativePush64(argumentWord);
}

UINT64* nextNativeCall() {
  return sim::hostNativeCall();
}
