// The host functions of the native build, routed to the one simulator.
#include "host/host_api.h"
#include "sim/inprocess.h"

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
