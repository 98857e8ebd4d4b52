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
  // Bit (hash % 64) set for each member: most of the clothing a ped wears is told apart from
  // every belt by one test, before any member is compared.
  std::uint64_t lowBits = 0;
};

HolsterBeltSet buildHolsterBeltSet(std::span<const std::string_view> names);

inline std::uint64_t lowBitOf(std::uint32_t hash) {
  return std::uint64_t{1} << (hash % 64);
}

// Exact 32-bit comparison: nothing is masked, so 0 ("no belt yet") is never a member. Inline:
// the arming pass asks it for every component of a ped still without a belt.
inline bool contains(const HolsterBeltSet& set, std::uint32_t componentHash) {
  if ((set.lowBits & lowBitOf(componentHash)) == 0) return false;
  for (std::uint32_t member : set.members) {
    if (member == componentHash) return true;
  }
  return false;
}

}  // namespace twinholster
