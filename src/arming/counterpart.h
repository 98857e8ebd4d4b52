// A weapon's dual-wield counterpart: the same name with the "_DUALWIELD" marker toggled.
#pragma once

#include <string>
#include <string_view>

namespace twinholster {

inline constexpr std::string_view kDualWieldMarker = "_DUALWIELD";

// A name without the marker gains it at the end; a name with it loses every occurrence.
// Case-sensitive, byte for byte.
std::string dualWieldCounterpart(std::string_view name);

}  // namespace twinholster
