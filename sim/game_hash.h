// The game's own name hash (case-folding one-at-a-time), as the simulated game answers
// hashOfName and names its weapons. Kept apart from the plugin's copy on purpose: a fault in
// one must not hide in the other.
#pragma once

#include <cstdint>
#include <string_view>

namespace sim {

std::uint32_t gameHash(std::string_view name);

}  // namespace sim
