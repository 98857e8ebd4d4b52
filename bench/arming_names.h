// The two name strings of one arming on their own, made from the game's text and released as
// every arming must: a copy of the weapon's name, searched for the marker, and a second string
// of the name and the marker, as the counterpart rule makes it for a name without one. What they
// cost bounds what an arming can cost beyond its floor; the benchmarks measure it beside the
// plugin's ticks. The counterpart is made here rather than by the plugin's function, whose one
// caller in the plugin would otherwise gain a second and change how the plugin is optimised.
#pragma once

#include <cstddef>
#include <string_view>

#include "arming/counterpart.h"
#include "arming/marker_search.h"
#include "arming/weapon_name.h"

namespace bench {

// Returns the counterpart's length, so that nothing can be optimised away.
inline std::size_t makeArmingNames(const char* text) {
  using twinholster::kDualWieldMarker;
  const twinholster::WeaponName name{std::string_view(text)};
  if (twinholster::findDualWieldMarker(name, 0) != std::string_view::npos) return 0;
  const twinholster::WeaponName counterpart(name, kDualWieldMarker);
  return counterpart.size();
}

}  // namespace bench
