#include "runner/report.h"

namespace runner {

void startReport(Report& report, const Scenario& scenario, std::int64_t ticks, LineSink lines) {
  report.timeline = makeTimeline(scenario, std::move(lines));
  report.summary = makeSummary(ticks);
  report.chart = makeChart(scenario, ticks);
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

void endReportAt(Report& report, std::int64_t ticks) {
  Chart& chart = report.chart;
  if (ticks >= chart.ticks) return;
  report.summary.ticks = ticks;
  chart.ticks = ticks;
  chart.columns = static_cast<int>((ticks + chart.span - 1) / chart.span);
}

}  // namespace runner
