// The runner: loads a scenario, plays the plugin in it (in this process, or twinholster.asi
// under Wine) and tells what the plugin did as the run goes: a timeline in words or the raw call
// log, then a summary, and a chart if asked.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "runner/options.h"
#include "runner/play.h"
#include "runner/report.h"
#include "runner/scenario.h"
#include "runner/wine_play.h"
#include "sim/call_log.h"

namespace {

constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

bool writeFile(const std::string& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

// Standard output through one buffer: a long run writes millions of lines.
struct Output {
  std::string buffer;

  void add(const std::string& text) {
    buffer += text;
    if (buffer.size() >= (1u << 16)) flush();
  }
  void flush() {
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    buffer.clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A player that goes away must not take the runner with it; writes then fail and say so.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  runner::Options options;
  std::string error;
  if (!runner::parseOptions(args, options, error)) {
    std::cerr << "twinholster_runner: " << error << " (see --help)\n";
    return kBadInput;
  }
  if (options.help) {
    std::cout << runner::usage();
    return 0;
  }
  const std::string file = options.scenario.empty()
                               ? runner::defaultScenarioFile(argc > 0 ? argv[0] : "")
                               : options.scenario;
  std::string text;
  runner::Scenario scenario;
  if (!runner::readScenarioFile(file, text, error) ||
      !runner::parseScenario(text, file, scenario, error)) {
    std::cerr << error << "\n";
    return kBadInput;
  }
  const int ticks = options.ticks > 0 ? options.ticks : scenario.ticks;

  Output out;
  const runner::TimelineLayout layout = runner::layoutFor(scenario, ticks);
  runner::Report report;
  runner::startReport(report, scenario, ticks, [&](const runner::TimelineLine& line) {
    if (!options.log) out.add(runner::formatLine(layout, line));
  });
  std::string line;
  const sim::CallConsumer onCall = [&](const sim::LoggedCall& call) {
    if (options.log) {
      line.clear();
      sim::appendCall(line, call);
      line += '\n';
      out.add(line);
    }
    runner::reportCall(report, call);
  };
  const runner::PlayOutcome outcome = options.native ? runner::playHere(scenario, ticks, onCall)
                                                     : runner::playUnderWine(text, ticks, onCall);
  runner::finishReport(report);
  if (outcome.played && !options.log) {
    out.add("\n");
    out.add(runner::formatSummary(report.summary));
  }
  out.flush();
  std::fflush(stdout);
  if (!outcome.played) {
    std::cerr << "twinholster_runner: " << outcome.error << "\n";
    return kRunFailed;
  }

  // The chart's name goes where it cannot spoil a log that is being compared.
  std::ostream& notes = options.log ? std::cerr : std::cout;
  if (!options.svg.empty()) {
    if (!writeFile(options.svg, runner::svgChart(report.chart))) {
      std::cerr << "twinholster_runner: " << options.svg << ": cannot be written\n";
      return kRunFailed;
    }
    notes << "chart: " << options.svg << "\n";
  }
  if (outcome.faultCount > 0) {
    std::cerr << "twinholster_runner: the simulated host saw " << outcome.faultCount
              << " misuse(s):\n";
    for (const std::string& fault : outcome.faults) std::cerr << "  " << fault << "\n";
    if (outcome.faultCount > outcome.faults.size()) {
      std::cerr << "  and " << outcome.faultCount - outcome.faults.size() << " more\n";
    }
    return kRunFailed;
  }
  return 0;
}
