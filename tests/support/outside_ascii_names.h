// Weapon names with bytes from 0x80 on, and the counterpart that the "_DUALWIELD" rule gives
// each: the arming tests play them natively and under Wine. No encoding is assumed, so 0xC9 and
// 0xFF (which is no UTF-8 at all) are bytes like any other; they stand where the marker search
// looks (the 10th byte, the 20th) in the names it reads, where a byte taken as a signed char
// would index before the search's table.
#pragma once

#include <ostream>
#include <string_view>

namespace twinholster::testing {

struct NameAndCounterpart {
  const char* what;
  std::string_view name;
  std::string_view counterpart;
};

// How a test framework prints a row: its phrase, not its bytes.
inline void PrintTo(const NameAndCounterpart& row, std::ostream* out) {
  *out << row.what;
}

inline constexpr NameAndCounterpart kOutsideAsciiNames[] = {
    {"gains the marker", "WEAPON_\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF",
     "WEAPON_\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF_DUALWIELD"},
    {"loses the marker in the middle", "WEAPON_\xC9\xFF_DUALWIELD\xFF\xC9",
     "WEAPON_\xC9\xFF\xFF\xC9"},
    {"loses the marker at the start", "_DUALWIELD\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9",
     "\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9\xFF\xC9"},
    {"loses two markers side by side", "WEAPON_REVOLVER_\xC9_DUALWIELD_DUALWIELD\xFF",
     "WEAPON_REVOLVER_\xC9\xFF"},
    // The removal joins a new marker that starts in front of it, which the rule keeps.
    {"keeps a marker its removal joins", "\xFF_DUAL_DUALWIELDWIELD\xC9", "\xFF_DUALWIELD\xC9"},
};

}  // namespace twinholster::testing
