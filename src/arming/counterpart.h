// A weapon's dual-wield counterpart: the same name with the "_DUALWIELD" marker toggled.
#pragma once

#include <string_view>

#include "arming/weapon_name.h"

namespace twinholster {

inline constexpr std::string_view kDualWieldMarker = "_DUALWIELD";

// A name without the marker gains it at the end; a name with it loses every occurrence.
// Case-sensitive, byte for byte. The new string's characters come from the allocator: the
// visit's buffer in an arming, the heap by default.
WeaponName dualWieldCounterpart(std::string_view name, const NameAllocator<char>& allocator = {});

}  // namespace twinholster
