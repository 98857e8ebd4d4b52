// The host below the recording layer, under names of its own, to which the layer hands each of
// the plugin's nine calls: in twinholster-trace.asi the real ScriptHookRDR2.dll's exports
// (next_host_imports.def), natively the simulator (next_host_sim.cpp).
#pragma once

#include "host/host_api.h"

TWINHOLSTER_HOST_LINKAGE void nextScriptRegister(HINSTANCE module, void (*script)());
TWINHOLSTER_HOST_LINKAGE void nextScriptUnregister(HINSTANCE module);
TWINHOLSTER_HOST_LINKAGE void nextKeyboardHandlerRegister(KeyboardHandler handler);
TWINHOLSTER_HOST_LINKAGE void nextKeyboardHandlerUnregister(KeyboardHandler handler);
TWINHOLSTER_HOST_LINKAGE void nextScriptWait(DWORD milliseconds);
TWINHOLSTER_HOST_LINKAGE int nextWorldGetAllPeds(int* handles, int capacity);
TWINHOLSTER_HOST_LINKAGE void nextNativeInit(UINT64 nativeHash);
TWINHOLSTER_HOST_LINKAGE void nextNativePush64(UINT64 argumentWord);
TWINHOLSTER_HOST_LINKAGE UINT64* nextNativeCall();
