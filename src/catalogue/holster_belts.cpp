// Builds the holster-belt set; five members, so a linear comparison behind the low-bit test is
// the fastest lookup.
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
    set.lowBits |= lowBitOf(hash);
  }
  return set;
}

}  // namespace twinholster
