// The library entry point: binds the script and the keyboard handler to the host on load and
// unbinds them on unload. It never calls a native and never refuses to load.
#include "host/dll_main.h"

#include "host/host_api.h"
#include "host/keyboard.h"
#include "host/script_main.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      scriptRegister(module, twinholster::scriptMain);
      keyboardHandlerRegister(twinholster::onKeyboardMessage);
      break;
    case DLL_PROCESS_DETACH:
      scriptUnregister(module);
      keyboardHandlerUnregister(twinholster::onKeyboardMessage);
      break;
    default:
      break;
  }
  return TRUE;
}
