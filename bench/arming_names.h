// The two name strings of one arming on their own, made from the game's text and released as
// every arming must: a copy of the weapon's name, and a second string with room for the name
// and the dual-wield marker, searched for the marker and given it. What they cost bounds what an
// arming can cost beyond its floor; the benchmarks measure it beside the plugin's ticks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

inline constexpr std::string_view kMarker = "_DUALWIELD";

// Returns the counterpart's length, so that nothing can be optimised away.
inline std::size_t makeArmingNames(const char* text) {
  const std::string name = text;
  std::string counterpart;
  counterpart.reserve(name.size() + kMarker.size());
  counterpart.append(name);
  if (counterpart.find(kMarker) == std::string::npos) counterpart.append(kMarker);
  return counterpart.size();
}

}  // namespace bench
