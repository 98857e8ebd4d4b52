// Where a replayed plugin first asked what its trace does not hold, as a record: the replay makes
// it, the Windows player's frames carry it, and the runner's message, timeline, summary and chart
// each say it from its fields.
#pragma once

#include <cstdint>
#include <string>

#include "calls/call.h"

namespace calls {

struct Departure {
  enum class Where : std::uint8_t {
    none,       // the plugin asked what the trace holds, to its end
    differs,    // it asked another call than the one recorded at `line`
    pastTicks,  // it asked for more than the trace's ticks, which end at `line`, before the unload
    pastEnd,    // it asked on after the trace's last line, `line`, in a trace cut short
  };
  Where where = Where::none;
  std::int64_t line = 0;  // the trace's line, as said for each place above
  std::int64_t tick = 0;  // the tick of the call the plugin asked; 0 while it loads
  KeptCall recorded;      // differs: the call the trace holds at `line`
  KeptCall asked;         // the call the plugin asked there

  explicit operator bool() const { return where != Where::none; }
};

// Whether the sentence names the plugin, or leaves that to a line that says it is the plugin's.
enum class Subject : std::uint8_t { named, implied };

// The departure in one sentence, the runner's message: "the plugin departs from the trace at
// line 56 (tick 1): recorded ..., asked ..."; with the subject implied, "departs from ...". Empty
// for none.
std::string describeDeparture(const Departure& departure, Subject subject = Subject::named);

}  // namespace calls
