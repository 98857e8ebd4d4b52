// Records keyboard messages; constant work, no allocation and no host call, since the host may
// call it from any thread at any time.
#include "host/keyboard.h"

namespace twinholster {

KeyState keyStates[kKeyStateCount] = {};

void onKeyboardMessage(DWORD key, WORD, BYTE, BOOL, BOOL fifth, BOOL sixth, BOOL seventh) {
  if (key >= kKeyStateCount) return;
  keyStates[key] = KeyState{static_cast<std::uint32_t>(GetTickCount()), fifth, sixth, seventh};
}

}  // namespace twinholster
