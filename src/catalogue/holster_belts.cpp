// Builds the holster-belt set: five members, each alone in its slot, as the game's belts are; a
// slot that two members share falls back to comparing them all.
#include "catalogue/holster_belts.h"

#include "catalogue/name_hash.h"

namespace twinholster {

HolsterBeltSet buildHolsterBeltSet(std::span<const std::string_view> names) {
  HolsterBeltSet set;
  set.members.reserve(names.size());
  for (std::string_view name : names) {
    const std::uint32_t hash = hashName(name);
    if (contains(set, hash)) continue;
    set.members.push_back(hash);
    const std::size_t slot = slotOf(hash);
    const std::uint64_t bit = std::uint64_t{1} << slot;
    if ((set.lowBits & bit) != 0) {
      set.shared |= bit;
    } else {
      set.lowBits |= bit;
      set.bySlot[slot] = hash;
    }
  }
  return set;
}

}  // namespace twinholster
