// Builds the holster-belt set; five members, so a linear comparison is the fastest lookup.
#include "catalogue/holster_belts.h"

#include <algorithm>

#include "catalogue/name_hash.h"

namespace twinholster {

HolsterBeltSet buildHolsterBeltSet(std::span<const std::string_view> names) {
  HolsterBeltSet set;
  set.members.reserve(names.size());
  for (std::string_view name : names) {
    const std::uint32_t hash = hashName(name);
    if (!contains(set, hash)) set.members.push_back(hash);
  }
  return set;
}

bool contains(const HolsterBeltSet& set, std::uint32_t componentHash) {
  return std::find(set.members.begin(), set.members.end(), componentHash) != set.members.end();
}

}  // namespace twinholster
