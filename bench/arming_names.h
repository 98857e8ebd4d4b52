// The two name strings of one arming on their own, made from the game's text and released as
// every arming must: a copy of the weapon's name, and a second string with room for the name
// and the dual-wield marker, searched for the marker and given it, both the plugin's owned
// strings over a visit's buffer. What they cost bounds what an arming can cost beyond its floor;
// the benchmarks measure it beside the plugin's ticks. The counterpart is made here rather than
// by the plugin's function, whose one caller in the plugin would otherwise gain a second and
// change how the plugin's own code is optimised.
#pragma once

#include <cstddef>

#include "arming/counterpart.h"
#include "arming/weapon_name.h"

namespace bench {

// Returns the counterpart's length, so that nothing can be optimised away.
inline std::size_t makeArmingNames(const char* text) {
  using twinholster::kDualWieldMarker;
  using twinholster::NameAllocator;
  twinholster::NameBuffer buffer;
  const twinholster::WeaponName name(text, NameAllocator<char>(buffer));
  twinholster::WeaponName counterpart{NameAllocator<char>(buffer)};
  counterpart.reserve(name.size() + kDualWieldMarker.size());
  counterpart.append(name);
  if (counterpart.find(kDualWieldMarker) == twinholster::WeaponName::npos) {
    counterpart.append(kDualWieldMarker);
  }
  return counterpart.size();
}

}  // namespace bench
