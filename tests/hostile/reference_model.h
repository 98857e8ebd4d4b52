// A second reading of the two passes, written from the rules alone: given the host's answers as
// the call log recorded them, it says which call must come next with which argument words, and
// which records the list must hold afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calls/call.h"

namespace twinholster::hostile {

struct ReferenceRecord {
  std::int32_t ped = 0;
  bool armed = false;
  std::uint32_t holster = 0;
  std::uint32_t primary = 0;
  std::uint32_t secondary = 0;

  bool operator==(const ReferenceRecord&) const = default;
};

struct ReferenceState {
  std::vector<ReferenceRecord> records;
  std::array<std::int32_t, 1024> listing{};  // what the plugin's listing buffer must hold
  std::vector<std::int32_t> dropped;         // peds dropped in the last tick
  long rearms = 0;  // attempts so far that gave both weapons again to a ped that lost one
};

// Replays one tick (the listing, discovery, arming) from log[from] on, advancing from past it.
// Returns the first difference in words, or the empty string when every call was as required.
std::string replayTick(ReferenceState& state, const std::vector<calls::KeptCall>& log,
                       std::size_t& from);

}  // namespace twinholster::hostile
