// The marker toggle. Each search resumes where the last removal was made, so a marker that
// only arises where a removal joins the text (it starts in front of that spot) is kept.
#include "arming/counterpart.h"

#include "arming/marker_search.h"

namespace twinholster {

WeaponName dualWieldCounterpart(std::string_view name) {
  std::size_t at = findDualWieldMarker(name, 0);
  if (at == std::string_view::npos) return WeaponName(name, kDualWieldMarker);
  WeaponName result(name);
  while (at != std::string_view::npos) {
    result.erase(at, kDualWieldMarker.size());
    at = findDualWieldMarker(result, at);
  }
  return result;
}

}  // namespace twinholster
