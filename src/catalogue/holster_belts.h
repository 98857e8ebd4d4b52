// The five clothing components that count as holster belts, and the set of their hashes that
// the arming pass tests components against.
#pragma once

#include <array>
#include <cstddef>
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
  std::vector<std::uint32_t> members;  // distinct hashes, in the order of their names
  // Slot (hash % 64) of each member: most of the clothing a ped wears is told apart from every
  // belt by one bit, and a belt is found by one comparison, in the slot's first member.
  std::uint64_t lowBits = 0;               // bit per slot that holds a member
  std::array<std::uint32_t, 64> bySlot{};  // the slot's first member
  std::uint64_t shared = 0;                // bit per slot that holds more than one member
};

HolsterBeltSet buildHolsterBeltSet(std::span<const std::string_view> names);

inline std::size_t slotOf(std::uint32_t hash) {
  return hash % 64;
}

// Whether a member could be the hash: its slot holds one. The test that tells most clothing from
// every belt, for a caller that keeps lowBits at hand across calls to the host.
inline bool slotHoldsMember(std::uint64_t lowBits, std::uint32_t hash) {
  return ((lowBits >> slotOf(hash)) & 1) != 0;
}

// Exact 32-bit comparison: nothing is masked, so 0 ("no belt yet") is never a member. Inline:
// the arming pass asks it for every component of a ped still without a belt.
inline bool contains(const HolsterBeltSet& set, std::uint32_t componentHash) {
  if (!slotHoldsMember(set.lowBits, componentHash)) return false;
  const std::size_t slot = slotOf(componentHash);
  if (set.bySlot[slot] == componentHash) return true;
  if (((set.shared >> slot) & 1) == 0) return false;
  for (std::uint32_t member : set.members) {
    if (member == componentHash) return true;
  }
  return false;
}

}  // namespace twinholster
