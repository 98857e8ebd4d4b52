// The keyboard handler the host calls with keyboard messages, and the table it keeps. Nothing
// reads the table: a key press changes nothing the script does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/platform.h"

namespace twinholster {

// What is kept of the last message for one key code.
struct KeyState {
  std::uint32_t tickCount;  // GetTickCount() when the message arrived
  std::int32_t fifthArg;    // withAlt
  std::int32_t sixthArg;    // wasDown
  std::int32_t seventhArg;  // isUp
};

inline constexpr std::size_t kKeyStateCount = 255;  // key codes 0 to 254

extern KeyState keyStates[kKeyStateCount];

void onKeyboardMessage(DWORD key, WORD repeats, BYTE scanCode, BOOL extended, BOOL withAlt,
                       BOOL wasDown, BOOL isUp);

}  // namespace twinholster
