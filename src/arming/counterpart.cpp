// The marker toggle. Each search resumes where the last removal was made, so a marker that
// only arises where a removal joins the text (it starts in front of that spot) is kept.
#include "arming/counterpart.h"

namespace twinholster {

std::string dualWieldCounterpart(std::string_view name) {
  std::string result(name);
  std::size_t at = result.find(kDualWieldMarker);
  if (at == std::string::npos) return result.append(kDualWieldMarker);
  while (at != std::string::npos) {
    result.erase(at, kDualWieldMarker.size());
    at = result.find(kDualWieldMarker, at);
  }
  return result;
}

}  // namespace twinholster
