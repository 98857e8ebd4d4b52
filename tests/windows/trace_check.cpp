// Plays the bundled town with twinholster.asi, then twice with twinholster-trace.asi, beside the
// stand-in host: the recording build asks exactly what the plain one asks, and each load leaves a
// trace of its own beside the .asi, one whole zstd frame whose text holds the log of its run,
// line for line. The first stays, decompressed as town.trace and as written as town.trace.zst,
// for the replay tests.
#include "boundary/host_types.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calls/call_line.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/simulator.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "tests/windows/expect.h"
#include "trace/trace_file.h"
#include "trace/trace_reader.h"

namespace {

using windows_check::expect;
namespace fs = std::filesystem;

fs::path folderOfThisProgram() {
  std::wstring path(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(length);
  return fs::path(path).parent_path();
}

std::set<fs::path> tracesIn(const fs::path& folder) {
  static const std::regex name(R"(twinholster-trace-\d{8}-\d{6}(-\d+)?\.txt\.zst)");
  std::set<fs::path> traces;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (std::regex_match(entry.path().filename().string(), name)) traces.insert(entry.path());
  }
  return traces;
}

struct Run {
  bool played = false;
  std::vector<std::string> log;  // as the lines --log prints
};

Run play(const runner::Scenario& scenario, const std::string& plugin) {
  sim::resetSimulator();
  runner::stageScenario(scenario, sim::simulator());
  std::string error;
  Run run;
  sim::simulator().onCall = [&run](const calls::Call& call) {
    run.log.push_back(calls::formatLine(call));
  };
  run.played = runner::playPlugin(scenario.ticks, error, plugin);
  expect(run.played, plugin + " loads, plays and unloads: " + error);
  for (const std::string& fault : sim::simulator().faults) {
    expect(false, plugin + ": host fault: " + fault);
  }
  sim::simulator().onCall = nullptr;
  return run;
}

// The trace of one run: well formed, closed at the unload, every tick complete, and the same
// calls and answers as the host's log.
void checkTrace(const fs::path& file, const runner::Scenario& scenario, const Run& run) {
  const std::string name = file.filename().string();
  bool whole = false;
  const std::string text =
      twinholster::testing::decompressed(twinholster::testing::contentOf(file), &whole);
  expect(whole, name + " is one zstd frame, whole");
  std::istringstream in(text);
  const trace::TraceCheck check = trace::checkTrace(in);
  expect(check.status == trace::ReadStatus::end,
         name + " is well formed: " + trace::describeProblem(name, check.problem));
  expect(check.header.formatVersion == trace::kFormatVersion &&
             check.header.pluginVersion == TWINHOLSTER_VERSION,
         name + " names the format and the plugin's version");
  expect(check.ending.closed && check.ending.closing.reason == trace::EndReason::unloaded,
         name + " ends with the closing line of an unload");
  expect(check.ending.completeTicks == scenario.ticks && !check.ending.insideTick,
         name + " holds every tick of the town, each complete");
  // The trace's calls are the log's lines, line for line.
  const std::vector<std::string> body = twinholster::testing::bodyOf(text);
  std::size_t same = 0;
  while (same < body.size() && same < run.log.size() && body[same] == run.log[same]) ++same;
  expect(same == body.size() && same == run.log.size(),
         name + " holds the host's calls and answers: " +
             (same < body.size() ? "line " + std::to_string(same + 2) + " reads " + body[same]
                                 : std::string("it ends early")) +
             (same < run.log.size() ? ", the host saw " + run.log[same] : std::string()));
}

}  // namespace

int main(int argc, char** argv) {
  runner::Scenario scenario;
  std::string error;
  if (argc != 2 || !runner::loadScenario(argv[1], scenario, error)) {
    expect(false, argc != 2 ? "usage: trace_check <scenario file>" : error);
    return windows_check::finish();
  }
  const fs::path folder = folderOfThisProgram();
  const std::set<fs::path> before = tracesIn(folder);

  const Run plain = play(scenario, "twinholster.asi");
  expect(tracesIn(folder) == before, "twinholster.asi writes no file");
  const Run first = play(scenario, "twinholster-trace.asi");
  const Run second = play(scenario, "twinholster-trace.asi");
  expect(first.log == plain.log,
         "the recording build asks the host exactly what the plain build asks");
  expect(second.log == plain.log, "and so does its second load");

  std::vector<fs::path> made;
  for (const fs::path& file : tracesIn(folder)) {
    if (before.count(file) == 0) made.push_back(file);
  }
  expect(made.size() == 2, "each load of twinholster-trace.asi leaves one trace beside it, not " +
                               std::to_string(made.size()));
  for (const fs::path& file : made) checkTrace(file, scenario, first);
  // The first is kept for the native build's replay tests: a trace recorded under Wine.
  for (const fs::path& file : made) {
    if (file == made.front()) {
      std::ofstream(folder / "town.trace", std::ios::binary)
          << twinholster::testing::traceTextOf(file);
      fs::rename(file, folder / "town.trace.zst");
    } else {
      fs::remove(file);
    }
  }
  return windows_check::finish();
}
