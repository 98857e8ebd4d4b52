// A weapon's dual-wield counterpart: the same name with the "_DUALWIELD" marker toggled.
#pragma once

#include <string_view>

#include "arming/weapon_name.h"

namespace twinholster {

inline constexpr std::string_view kDualWieldMarker = "_DUALWIELD";
static_assert(kNameRoom >= 64 + kDualWieldMarker.size(), "a name of 64 bytes gains the marker");

// A name without the marker gains it at the end; a name with it loses every occurrence.
// Case-sensitive, byte for byte.
WeaponName dualWieldCounterpart(std::string_view name);

}  // namespace twinholster
