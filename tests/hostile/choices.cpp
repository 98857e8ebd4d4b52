/*
 * Reduces either source to a bounded number by remainder.
 */
#include "tests/hostile/choices.h"

namespace twinholster::hostile {

std::uint32_t Choices::below(std::uint32_t bound) {
  if (generator != nullptr) {
    return static_cast<std::uint32_t>((*generator)() % bound);
  }
  std::uint32_t value = 0;
  // High byte first: bytes 1 and 4 make 260, which a bound of 100 turns into 60.
  for (int i = 0; i < 2 && used < bytes.size(); ++i) value = value << 8 | bytes[used++];
  return value % bound;
}

}  // namespace twinholster::hostile
