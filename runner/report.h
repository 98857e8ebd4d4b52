// What a run shows a person, built as the run goes: each call read into events by the one
// reader, and each event made into timeline lines, the summary's counts and the chart's cells.
#pragma once

#include <cstdint>
#include <string_view>

#include "calls/departure.h"
#include "runner/event_reader.h"
#include "runner/scenario.h"
#include "runner/svg_chart.h"
#include "runner/timeline.h"

namespace runner {

struct Report {
  EventReader reader;
  Timeline timeline;
  Summary summary;
  Chart chart;
};

// The report's parts wired to one another; it must stay where it is while the run goes.
void startReport(Report& report, const Scenario& scenario, std::int64_t ticks, LineSink lines);
void reportCall(Report& report, const calls::Call& call);
// The calls have ended: settles what waited for a later call.
void finishReport(Report& report);
// A replay departed from its trace: the timeline says so at its tick, the chart marks it and ends
// there, and the summary counts only the ticks played whole and says where it departed.
void departReport(Report& report, const calls::Departure& departure);
// A replay's recording ends before the plugin's unload, in or after its last complete tick: the
// timeline says where and why at `tick`, the tick it ends in, and the chart marks the last tick
// played and says so under its rows.
void endRecordingReport(Report& report, std::int64_t tick, std::string_view what);

}  // namespace runner
