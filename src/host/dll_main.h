// The library entry point, declared for the code that loads the library in-process.
#pragma once

#include "host/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
