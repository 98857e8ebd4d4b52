// Parses the runner's arguments; knows nothing of how a run is played.
#include "runner/options.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <system_error>

#include "runner/scenario.h"

#ifndef TWINHOLSTER_SOURCE_DIR
#define TWINHOLSTER_SOURCE_DIR "."
#endif

namespace runner {

namespace {

// An option's value. One spelled as an option is taken for an option whose value was left out;
// a file of such a name is given as ./--name.
bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value,
               std::string& error) {
  if (i + 1 >= args.size() || args[i + 1].empty()) {
    error = args[i] + " needs a value";
    return false;
  }
  if (args[i + 1].rfind("--", 0) == 0) {
    error = args[i] + " needs a value, not the option " + args[i + 1] +
            " (a file of that name is ./" + args[i + 1] + ")";
    return false;
  }
  value = args[++i];
  return true;
}

}  // namespace

bool parseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  // Which of two values the caller meant cannot be known, so neither is taken. Each option as
  // it was first spelled: -h is --help.
  std::map<std::string, std::string> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string option = arg == "-h" ? "--help" : arg;
    if (option.rfind("--", 0) == 0) {
      const auto [first, isNew] = given.emplace(option, arg);
      if (!isNew) {
        error = first->second == arg
                    ? arg + " is given twice"
                    : first->second + " and " + arg + " are one option, given twice";
        return false;
      }
    }
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--log") {
      options.log = true;
    } else if (arg == "--native") {
      options.native = true;
    } else if (arg == "--scenario") {
      if (!takeValue(args, i, options.scenario, error)) return false;
    } else if (arg == "--svg") {
      if (!takeValue(args, i, options.svg, error)) return false;
    } else if (arg == "--replay") {
      if (!takeValue(args, i, options.replay, error)) return false;
    } else if (arg == "--record") {
      if (!takeValue(args, i, options.record, error)) return false;
    } else if (arg == "--ticks") {
      std::string value;
      if (!takeValue(args, i, value, error)) return false;
      int ticks = 0;
      const char* end = value.data() + value.size();
      const auto [stop, fault] = std::from_chars(value.data(), end, ticks);
      if (fault != std::errc() || stop != end || ticks < 1 || ticks > kLastTick) {
        error = "--ticks takes a whole number from 1 to " + std::to_string(kLastTick) + ", not \"" +
                value + "\"";
        return false;
      }
      options.ticks = ticks;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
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
  if (!options.replay.empty() && options.ticks != 0) {
    error = "--replay lasts as many ticks as the trace holds: --ticks does not go with it";
    return false;
  }
  return true;
}

std::string usage() {
  return "usage: twinholster_runner [--scenario FILE | --replay TRACE] [--ticks N] [--log]\n"
         "                          [--svg FILE] [--native | --record TRACE]\n"
         "\n"
         "Plays the twinholster plugin in a simulated world and prints, tick by tick and ped by\n"
         "ped, what it did, then a summary.\n"
         "\n"
         "  --scenario FILE  the world to play (default: the bundled town, scenarios/town.json);\n"
         "                   - reads it from standard input\n"
         "  --replay TRACE   replay a trace that twinholster-trace.asi recorded in the game:\n"
         "                   the plugin is answered as the game answered it, and the run\n"
         "                   stops where the plugin asks anything else\n"
         "  --ticks N        play N ticks (default: as many as the scenario asks for)\n"
         "  --log            print the call log instead of the timeline: a line for every call\n"
         "                   between the plugin and the host, its arguments and the answer,\n"
         "                   as a trace holds them\n"
         "  --svg FILE       also write the run as a chart, one row per ped and ticks across, to\n"
         "                   a regular file\n"
         "  --native         play the plugin built into this runner instead of twinholster.asi\n"
         "                   under Wine\n"
         "  --record TRACE   play the recording build, twinholster-trace.asi, under Wine, and\n"
         "                   keep the trace it writes as TRACE, to replay with --replay\n"
         "  -h, --help       show this and exit\n"
         "\n"
         "Each option is given at most once; a file named like an option is given as\n"
         "./--name. The chart and the trace each need a file of their own.\n"
         "\n"
         "Exit status: 0 when the run was played to its end; 1 when the plugin or the simulated\n"
         "host failed, a replayed plugin departed from its trace, or an output could not be\n"
         "written; 2 for a bad argument, scenario file, trace or output path, and for a trace\n"
         "that changed while it was replayed, after what was played. The same in-process and\n"
         "under Wine.\n";
}

std::string defaultScenarioFile(const std::string& executable) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  const fs::path folder = fs::path(executable).parent_path();
  const fs::path beside = folder / "scenarios" / "town.json";
  if (!folder.empty() && fs::is_regular_file(beside, ignored)) return beside.string();
  return (fs::path(TWINHOLSTER_SOURCE_DIR) / "scenarios" / "town.json").string();
}

}  // namespace runner
