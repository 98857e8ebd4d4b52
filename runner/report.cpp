/*
 * Feeds each call to the event reader, whose events go to the timeline, summary and chart in turn,
 * and corrects those three when a replay stops early. startReport comes first, since it installs
 * the callback the other functions rely on.
 */
#include "runner/report.h"

#include <algorithm>

namespace runner {

void startReport(Report& report, const Scenario& scenario, std::int64_t ticks, LineSink lines) {
  report.timeline = makeTimeline(scenario, std::move(lines));
  report.summary = makeSummary(ticks);
  report.chart = makeChart(scenario, ticks);
  // The callback keeps a reference to report, so moving the struct would leave it dangling.
  report.reader = makeEventReader([&report](const PluginEvent& event) {
    timelineEvent(report.timeline, event);
    summaryEvent(report.summary, event);
    chartEvent(report.chart, event);
  });
}

void reportCall(Report& report, const calls::Call& call) {
  readCall(report.reader, call);
}

void finishReport(Report& report) {
  finishReading(report.reader);
  finishTimeline(report.timeline);
}

void departReport(Report& report, const calls::Departure& departure) {
  const std::int64_t tick = departure.tick;
  sayDeparture(report.timeline, departure);
  Summary& summary = report.summary;
  // Undone only if that tick was already counted; a tally that falls to 0 is erased, so no empty
  // entry stays.
  if (summary.lastEnded && summary.lastEnded->tick == tick) {
    // The departed tick was cut short: its natives are not a tick's.
    if (--summary.ticksWithNatives[summary.lastEnded->natives] == 0) {
      summary.ticksWithNatives.erase(summary.lastEnded->natives);
    }
    --summary.ticksRead;
    summary.lastEnded.reset();
  }
  // Departing in tick 5 leaves 4 whole ticks; departing in tick 0 leaves 0.
  summary.ticks = std::clamp<std::int64_t>(tick - 1, 0, summary.ticks);
  summary.departure = departure;
  markDeparture(report.chart, departure);
}

void endRecordingReport(Report& report, std::int64_t tick, std::string_view what) {
  sayRecordingEnd(report.timeline, tick, what);
  markRecordingEnd(report.chart, tick - 1, what);
}

}  // namespace runner
