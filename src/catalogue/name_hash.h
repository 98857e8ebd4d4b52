// The plugin's own case-folding one-at-a-time hash, under which the game reports clothing
// components. Plain ASCII folding: no locale can change a result.
#pragma once

#include <cstdint>
#include <string_view>

namespace twinholster {

constexpr std::uint32_t hashName(std::string_view name) {
  std::uint32_t h = 0;
  for (char c : name) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<std::uint8_t>(byte + ('a' - 'A'));
    h += byte;
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

}  // namespace twinholster
