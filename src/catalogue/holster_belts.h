// The five clothing components that count as holster belts, and the set of their hashes that
// the arming pass tests components against.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace twinholster {

inline constexpr std::array<std::string_view, 5> holsterBeltNames = {
    "belt_mr1_002_holster",          "belt_mr1_002_holster_undercoat",
    "belt_mr1_002_holster_overcoat", "belt_mr1_002_holster_undercoatwestright",
    "mp_belt_mr1_002_full",
};

struct HolsterBeltSet {
  std::vector<std::uint32_t> members;  // distinct hashes, none of them 0
};

HolsterBeltSet buildHolsterBeltSet(std::span<const std::string_view> names);

// Exact 32-bit comparison: nothing is masked, so 0 ("no belt yet") is never a member.
bool contains(const HolsterBeltSet& set, std::uint32_t componentHash);

}  // namespace twinholster
