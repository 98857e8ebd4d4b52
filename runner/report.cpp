#include "runner/report.h"

namespace runner {

void startReport(Report& report, const Scenario& scenario, int ticks, LineSink lines) {
  report.timeline = makeTimeline(scenario, std::move(lines));
  report.summary = makeSummary(ticks);
  report.chart = makeChart(scenario, ticks);
  report.reader = makeEventReader([&report](const PluginEvent& event) {
    timelineEvent(report.timeline, event);
    summaryEvent(report.summary, event);
    chartEvent(report.chart, event);
  });
}

void reportCall(Report& report, const sim::LoggedCall& call) {
  readCall(report.reader, call);
}

void finishReport(Report& report) {
  finishReading(report.reader);
  finishTimeline(report.timeline);
}

void endReportAt(Report& report, int ticks) {
  Chart& chart = report.chart;
  if (ticks >= chart.ticks) return;
  report.summary.ticks = ticks;
  chart.ticks = ticks;
  chart.columns = (ticks + chart.span - 1) / chart.span;
}

}  // namespace runner
