// The runner: loads a scenario, plays the plugin in it and tells what the plugin did, as a
// timeline in words, a raw call log or a chart. The same file builds the Linux and the
// Windows runner; only the player and the relay differ between them.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "runner/options.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "runner/svg_chart.h"
#include "runner/timeline.h"
#include "runner/wine_relay.h"
#include "sim/call_log.h"
#include "sim/simulator.h"

namespace {

constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

bool writeFile(const std::string& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  runner::prepareOutput();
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
  if (const auto status = runner::relayUnlessNative(options, args, file)) return *status;

  runner::Scenario scenario;
  if (!runner::loadScenario(file, scenario, error)) {
    std::cerr << error << "\n";
    return kBadInput;
  }
  const int ticks = options.ticks > 0 ? options.ticks : scenario.ticks;

  sim::resetSimulator();
  sim::Simulator& simulator = sim::simulator();
  runner::stageScenario(scenario, simulator);
  if (!runner::playPlugin(ticks, error)) {
    std::cerr << "twinholster_runner: " << error << "\n";
    return kRunFailed;
  }

  const runner::Timeline timeline = runner::readTimeline(simulator.log, scenario, ticks);
  // The chart's name goes where it cannot spoil a log that is being compared.
  std::ostream& notes = options.log ? std::cerr : std::cout;
  if (options.log) {
    std::cout << sim::formatLog(simulator.log);
  } else {
    std::cout << runner::formatTimeline(timeline) << "\n"
              << runner::formatSummary(timeline.summary);
  }
  std::cout.flush();
  if (!options.svg.empty()) {
    if (!writeFile(options.svg, runner::svgChart(timeline))) {
      std::cerr << "twinholster_runner: " << options.svg << ": cannot be written\n";
      return kRunFailed;
    }
    notes << "chart: " << options.svg << "\n";
  }
  if (!simulator.faults.empty()) {
    std::cerr << "twinholster_runner: the simulated host saw " << simulator.faults.size()
              << " misuse(s):\n";
    for (const std::string& fault : simulator.faults) std::cerr << "  " << fault << "\n";
    return kRunFailed;
  }
  return 0;
}
