// The runner's command line: what to play, for how long, and what to show of it.
#pragma once

#include <string>
#include <vector>

namespace runner {

struct Options {
  std::string scenario;  // empty: the bundled town
  std::string replay;    // a trace to replay instead of a scenario
  std::string record;    // where to keep the trace of a run of twinholster-trace.asi
  int ticks = 0;         // 0: as long as the scenario says
  bool log = false;      // the raw call log instead of the timeline
  std::string svg;       // where to write the chart; empty: no chart
  bool native = false;   // the in-process build instead of twinholster.asi under Wine
  bool help = false;
};

// False, with what is wrong, for an argument the runner does not take.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

std::string usage();

// The bundled town: beside the executable first, then in the source tree it was built from.
std::string defaultScenarioFile(const std::string& executable);

}  // namespace runner
