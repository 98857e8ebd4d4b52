// Where a hostile world's decisions come from: a seeded generator for the randomized test, or
// the fuzzer's input bytes (zero once they run out), so both drive the same worlds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

namespace twinholster::hostile {

struct Choices {
  std::mt19937_64* generator = nullptr;  // when set, the bytes are not used
  std::span<const std::uint8_t> bytes;
  std::size_t used = 0;

  // A value in [0, bound); bound must be at least 1.
  std::uint32_t below(std::uint32_t bound);
  // True with a probability of about one in `odds`.
  bool oneIn(std::uint32_t odds) { return below(odds) == 0; }
  bool exhausted() const { return generator == nullptr && used >= bytes.size(); }
};

}  // namespace twinholster::hostile
