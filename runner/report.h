// What a run shows a person, built as the run goes: each call read into events by the one
// reader, and each event made into timeline lines, the summary's counts and the chart's cells.
#pragma once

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
// The run ended after `ticks` ticks, before its planned length: the summary and the chart end
// there too, instead of counting ticks never played.
void endReportAt(Report& report, std::int64_t ticks);

}  // namespace runner
