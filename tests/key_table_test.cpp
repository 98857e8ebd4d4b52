// The key table's bound, in a binary built with AddressSanitizer: a write anywhere outside the
// table, one entry past its end included, stops the run, so "nothing written" means nothing at all.
#include <gtest/gtest.h>

#include "host/keyboard.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TWINHOLSTER_ADDRESS_SANITIZER 1
#endif
#endif
#if !defined(TWINHOLSTER_ADDRESS_SANITIZER) && !defined(__SANITIZE_ADDRESS__)
#error "the key table test proves nothing without AddressSanitizer"
#endif

// The one Windows function the handler calls; this binary has no simulated host to answer it.
DWORD GetTickCount() {
  return 1000;
}

namespace twinholster {
namespace {

TEST(KeyTable, KeyCodesFrom255UpWriteNothingAtAll) {
  for (DWORD key : {255u, 256u, 0x10000u, 4294967295u}) {
    onKeyboardMessage(key, 1, 2, 3, 4, 5, 6);
  }
  // Nor inside the table: any write would have set a clock reading.
  for (const KeyState& entry : keyStates) {
    EXPECT_EQ(entry.tickCount, 0u);
  }
}

}  // namespace
}  // namespace twinholster
