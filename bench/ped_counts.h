// The benchmark programs' --peds: each number of peds a world is played at, given once for each.
#pragma once

#include <string>
#include <vector>

#include "arming/discovery.h"
#include "calls/printable.h"
#include "runner/command_line.h"

namespace bench {

// Empty when every value is a number of peds the plugin lists; otherwise what is wrong with the
// first that is not. The counts are appended in the order given.
inline std::string readPedCounts(const std::vector<std::string>& given, std::vector<int>& counts) {
  std::int64_t number = 0;
  for (const std::string& peds : given) {
    if (!commandline::wholeNumber(peds, 1, twinholster::kPedListingCapacity, number)) {
      return "--peds " + calls::printable(peds) + ": not a number of peds from 1 to " +
             std::to_string(twinholster::kPedListingCapacity);
    }
    counts.push_back(static_cast<int>(number));
  }
  return {};
}

}  // namespace bench
