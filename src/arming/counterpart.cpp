// The marker toggle. Each search resumes where the last removal was made, so a marker that
// only arises where a removal joins the text (it starts in front of that spot) is kept.
#include "arming/counterpart.h"

namespace twinholster {

std::string dualWieldCounterpart(std::string_view name) {
  std::string result;
  // Room for the marker from the start: the name and its suffix cost one allocation, not two.
  result.reserve(name.size() + kDualWieldMarker.size());
  result.append(name);
  std::size_t at = result.find(kDualWieldMarker);
  if (at == std::string::npos) {
    result.append(kDualWieldMarker);
    return result;  // returning append's reference would copy the string
  }
  while (at != std::string::npos) {
    result.erase(at, kDualWieldMarker.size());
    at = result.find(kDualWieldMarker, at);
  }
  return result;
}

}  // namespace twinholster
