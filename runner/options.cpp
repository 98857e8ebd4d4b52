// Parses the runner's arguments; knows nothing of how a run is played.
#include "runner/options.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "calls/printable.h"
#include "runner/command_line.h"
#include "runner/scenario.h"

#ifndef TWINHOLSTER_SOURCE_DIR
// Used when the build does not define the macro: the source tree is then taken to be the working
// directory.
#define TWINHOLSTER_SOURCE_DIR "."
#endif

namespace runner {

namespace {

// The runner's options, defined once for parsing and for the help. The CLI11 app keeps pointers
// into the fields it fills, so it lives no longer than they do.
struct Definitions {
  CLI::App app{"", "twinholster_runner"};
  // Kept as text so that parseOptions can check the range itself and quote a bad value back. Still
  // empty after parsing, it leaves Options::ticks as it was.
  std::string ticks;

  // Binds the options to the caller's fields, so parsing writes straight into them; --ticks alone
  // goes through this struct's own member first.
  explicit Definitions(Options& options) {
    commandline::configure(app);
    app.add_option("--scenario", options.scenario,
                   "the world to play (default: the bundled town, scenarios/town.json); - reads "
                   "it from standard input")
        ->type_name("FILE");
    app.add_option("--replay", options.replay,
                   "replay a trace that twinholster-trace.asi recorded in the game: the plugin is "
                   "answered as the game answered it, and the run stops where the plugin asks "
                   "anything else")
        ->type_name("TRACE");
    app.add_option("--ticks", ticks,
                   "play N ticks (default: as many as the scenario asks for, or as many complete "
                   "ticks as the trace holds); a replay of fewer plays the trace's first N, and "
                   "one of more is told where the trace ends")
        ->type_name("N");
    app.add_flag("--log", options.log,
                 "print the call log instead of the timeline: a line for every call between the "
                 "plugin and the host, its arguments and the answer, as a trace holds them");
    app.add_option("--svg", options.svg,
                   "also write the run as a chart, one row per ped and ticks across, to a regular "
                   "file")
        ->type_name("FILE");
    app.add_flag("--native", options.native,
                 "play the plugin built into this runner instead of twinholster.asi under Wine");
    app.add_option("--record", options.record,
                   "play the recording build, twinholster-trace.asi, under Wine, and keep the "
                   "trace it writes as TRACE, to replay with --replay")
        ->type_name("TRACE");
    app.add_flag("-h,--help", options.help, "show this and exit");
  }
};

constexpr const char* kPurpose =
    "Plays the twinholster plugin in a simulated world and prints, tick by tick and ped by ped, "
    "what it did, then a summary.";

// The first sentence restates the two conflict checks in parseOptions, so a change to either
// belongs in both.
constexpr const char* kClosing =
    "--replay goes with neither --scenario nor --record, and --record not with --native. Each\n"
    "option is given at most once; a file named like an option is given as ./--name. The chart\n"
    "and the trace each need a file of their own.\n"
    "\n"
    "Exit status: 0 when the run was played to its end; 1 when the plugin or the simulated\n"
    "host failed, a replayed plugin departed from its trace, or an output could not be\n"
    "written; 2 for a bad argument, scenario file, trace or output path, and for a trace\n"
    "that changed while it was replayed, after what was played. The same in-process and\n"
    "under Wine.\n";

}  // namespace

// Parsing comes first, then the range of --ticks, then the options that exclude each other; the
// first failure sets the error and ends the checks. Since parsing fills options directly, a false
// return can leave them partly filled.
bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  Definitions definitions(options);
  if (!commandline::parse(definitions.app, args, error)) return false;
  if (!definitions.ticks.empty()) {
    std::int64_t ticks = 0;
    // The lower bound is 1 because 0 in Options::ticks already means that no count was given. So
    // "--ticks 5" stores 5, while "--ticks 0" is an error.
    if (!commandline::wholeNumber(definitions.ticks, 1, kLastTick, ticks)) {
      error = "--ticks takes a whole number from 1 to " + std::to_string(kLastTick) + ", not \"" +
              calls::printable(definitions.ticks) + "\"";
      return false;
    }
    // The narrowing loses nothing as long as kLastTick fits an int.
    options.ticks = static_cast<int>(ticks);
  }
  // An empty string stands for an option not given. With --replay, --scenario and --record
  // together, this message is the one reported.
  if (!options.replay.empty() && !options.scenario.empty()) {
    error = "--replay plays a trace, not a scenario: give one of --replay and --scenario";
    return false;
  }
  if (!options.record.empty() && (options.native || !options.replay.empty())) {
    error =
        "--record plays twinholster-trace.asi under Wine: it goes with neither --native nor "
        "--replay";
    return false;
  }
  return true;
}

// Nothing is parsed here: the definitions merely need fields to bind to. The Options is declared
// first so that it outlives the app that points into it.
std::string usage() {
  Options unused;
  const Definitions definitions(unused);
  return commandline::help(definitions.app, kPurpose, kClosing);
}

// For "/opt/run/runner" this tries "/opt/run/scenarios/town.json" first. The source tree's path is
// returned without a look at whether it exists, so a missing file shows up when the caller opens
// it.
std::string defaultScenarioFile(const std::string& executable) {
  namespace fs = std::filesystem;
  // With an error code the lookup does not throw; a path that cannot be examined counts as not
  // there.
  std::error_code ignored;
  const fs::path folder = fs::path(executable).parent_path();
  const fs::path beside = folder / "scenarios" / "town.json";
  // A bare name such as "runner" has no parent folder, and the relative path would then be looked
  // up in the working directory, so it goes straight to the source tree.
  if (!folder.empty() && fs::is_regular_file(beside, ignored)) return beside.string();
  return (fs::path(TWINHOLSTER_SOURCE_DIR) / "scenarios" / "town.json").string();
}

}  // namespace runner
