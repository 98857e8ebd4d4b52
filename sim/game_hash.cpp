/*
 * Mixes a name's bytes, in order, into one wrapping 32-bit value.
 */
#include "sim/game_hash.h"

namespace sim {

std::uint32_t gameHash(std::string_view name) {
  std::uint32_t value = 0;
  for (char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    // 'A' (0x41) becomes 'a' (0x61); bytes outside A-Z pass unchanged.
    const unsigned char folded = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
    value += folded;
    value += value << 10;
    value ^= value >> 6;
  }
  // An empty name arrives here as 0 and stays 0.
  value += value << 3;
  value ^= value >> 11;
  value += value << 15;
  return value;
}

}  // namespace sim
