// The search for the dual-wield marker in a weapon name, which every arming makes. Inline, so
// that a second user (the names' benchmark) measures the same code without becoming a second
// caller of the counterpart rule, which would change how the plugin is optimised.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "arming/counterpart.h"

namespace twinholster {

// For each byte value, the offsets in the marker where it stands, one bit each.
inline constexpr std::array<std::uint16_t, 256> kMarkerOffsets = [] {
  static_assert(kDualWieldMarker.size() <= 16, "one bit per offset");
  std::array<std::uint16_t, 256> offsets{};
  for (std::size_t k = 0; k < kDualWieldMarker.size(); ++k) {
    offsets[static_cast<unsigned char>(kDualWieldMarker[k])] |= std::uint16_t(1u << k);
  }
  return offsets;
}();

// The first marker that starts at from or later, or npos. An occurrence is as long as the
// marker, so exactly one of the probes from + m - 1, from + 2m - 1, ... (m the marker's length)
// falls in it: only those bytes are read, and a byte of the marker there tells where the
// occurrences it could belong to start. At each probe they are tried from the earliest.
inline std::size_t findDualWieldMarker(std::string_view text, std::size_t from) {
  constexpr std::size_t m = kDualWieldMarker.size();
  if (from > text.size()) return std::string_view::npos;  // and from + m - 1 cannot wrap
  for (std::size_t probe = from + m - 1; probe < text.size(); probe += m) {
    unsigned offsets = kMarkerOffsets[static_cast<unsigned char>(text[probe])];
    while (offsets != 0) {
      const unsigned k = static_cast<unsigned>(std::bit_width(offsets)) - 1;
      offsets &= ~(1u << k);
      const std::size_t start = probe - k;
      if (start + m <= text.size() &&
          std::memcmp(text.data() + start, kDualWieldMarker.data(), m) == 0) {
        return start;
      }
    }
  }
  return std::string_view::npos;
}

}  // namespace twinholster
