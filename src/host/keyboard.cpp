// Records keyboard messages; constant work, no allocation and no host call, since the host may
// call it from any thread at any time.
#include "host/keyboard.h"

namespace twinholster {

KeyState keyStates[kKeyStateCount] = {};

void onKeyboardMessage(DWORD key, WORD, BYTE, BOOL, BOOL withAlt, BOOL wasDown, BOOL isUp) {
  if (key >= kKeyStateCount) return;
  keyStates[key] = KeyState{static_cast<std::uint32_t>(GetTickCount()), withAlt, wasDown, isUp};
}

}  // namespace twinholster
