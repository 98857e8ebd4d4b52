// The marker toggle. Each search resumes where the last removal was made, so a marker that
// only arises where a removal joins the text (it starts in front of that spot) is kept.
#include "arming/counterpart.h"

namespace twinholster {

WeaponName dualWieldCounterpart(std::string_view name, const NameAllocator<char>& allocator) {
  WeaponName result(allocator);
  // Room for the marker from the start: the name and its suffix cost one allocation, not two.
  result.reserve(name.size() + kDualWieldMarker.size());
  result.append(name);
  std::size_t at = result.find(kDualWieldMarker);
  if (at == WeaponName::npos) {
    result.append(kDualWieldMarker);
    return result;  // returning append's reference would copy the string
  }
  while (at != WeaponName::npos) {
    result.erase(at, kDualWieldMarker.size());
    at = result.find(kDualWieldMarker, at);
  }
  return result;
}

}  // namespace twinholster
