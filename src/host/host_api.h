// The nine functions the plugin imports from ScriptHookRDR2.dll. Their C++ types fix the
// decorated names the real library exports, so they must stay exactly as written here.
#pragma once

#include "host/platform.h"

// GCC cannot emit the '?'-decorated names that the host exports, so the mingw build declares
// plain C names and its import library maps each one to its decorated export.
#if defined(_WIN32) && !defined(_MSC_VER)
#define TWINHOLSTER_HOST_LINKAGE extern "C"
#else
#define TWINHOLSTER_HOST_LINKAGE
#endif

using KeyboardHandler = void (*)(DWORD, WORD, BYTE, BOOL, BOOL, BOOL, BOOL);

TWINHOLSTER_HOST_LINKAGE void scriptRegister(HINSTANCE module, void (*script)());
TWINHOLSTER_HOST_LINKAGE void scriptUnregister(HINSTANCE module);
TWINHOLSTER_HOST_LINKAGE void keyboardHandlerRegister(KeyboardHandler handler);
TWINHOLSTER_HOST_LINKAGE void keyboardHandlerUnregister(KeyboardHandler handler);
TWINHOLSTER_HOST_LINKAGE void scriptWait(DWORD milliseconds);
TWINHOLSTER_HOST_LINKAGE int worldGetAllPeds(int* handles, int capacity);
TWINHOLSTER_HOST_LINKAGE void nativeInit(UINT64 nativeHash);
TWINHOLSTER_HOST_LINKAGE void nativePush64(UINT64 argumentWord);
TWINHOLSTER_HOST_LINKAGE UINT64* nativeCall();
