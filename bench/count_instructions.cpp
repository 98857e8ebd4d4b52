// Counts the instructions of exactly K ticks of each benchmark world, plugin and floor, under
// callgrind: collection is on around each tick only, so set-up, the world's changes and the
// checks stay out. Each measurement is dumped under its own label; tools/count reads the dumps.
#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bench/arming_names.h"
#include "bench/floors.h"
#include "bench/ped_counts.h"
#include "bench/plugin_ticks.h"
#include "bench/worlds.h"
#include "calls/printable.h"
#include "runner/command_line.h"
#include "sim/simulator.h"

namespace bench {

namespace {

constexpr const char* kProgram = "twinholster_count";
constexpr const char* kPurpose =
    "Counts the instructions of K ticks (16 by default) of each benchmark world, plugin and "
    "floor, at each N, and writes what it counted to FILE. Run under valgrind --tool=callgrind "
    "--collect-atstart=no (tools/count does).";
constexpr const char* kClosing =
    "Exit status: 0 counted, 1 a check of the ticks' work failed, 2 bad arguments or a FILE that\n"
    "cannot be written.\n";

// The help text and the error in parseOptions spell this limit out as 1000, so the three change
// together.
constexpr int kMostTicks = 1000;

using Change = void (*)(BenchWorld&);
using Tick = void (*)(BenchWorld&);

void noChange(BenchWorld&) {}
// First contact again, the plugin's list emptied too; the floor's change is renewPeds alone.
void renewPedsAndPlugin(BenchWorld& world) {
  startFirstContact(world, true);
}

// A benchmark world and what its plugin and floor play before and in each tick.
struct CountedWorld {
  const char* name;  // as the benchmarks are named
  void (*setUp)(BenchWorld&, int peds);
  Change pluginChange;
  Change floorChange;
  Tick floor;
  // The natives one tick must make in this world, the same number for plugin and floor; checkWork
  // holds both to it.
  std::uint64_t (*natives)(const BenchWorld&);
};

// Only FirstContact has two different changes: its plugin run must also empty the plugin's list,
// which a floor never reads. Churn's script moves on alike for both, so that plugin and floor meet
// the same peds.
constexpr CountedWorld kWorlds[] = {
    {"SteadyState", setUpSteadyState, noChange, noChange, steadyStateFloor, steadyStateNatives},
    {"Churn", setUpChurn, changeChurn, changeChurn, churnFloor, churnNatives},
    {"FirstContact", setUpFirstContact, renewPedsAndPlugin, renewPeds, firstContactFloor,
     firstContactNatives},
};

struct Options {
  // Left empty rather than given its defaults here, because readPedCounts appends: defaults
  // already present would be measured along with the values asked for.
  std::vector<int> peds;
  int ticks = 16;
  std::string out;
};

// One counted run: its label names its callgrind dump.
struct Measurement {
  std::string label;
  std::string world;
  int peds = 0;
  bool plugin = false;
  int ticks = 0;
  std::uint64_t nativesPerTick = 0;
};

// The options, defined once for parsing and for the help.
struct Definitions {
  CLI::App app{"", kProgram};
  std::vector<std::string> peds;
  std::string ticks;
  bool help = false;

  // CLI11 keeps references to the variables bound here, so the Options passed in must outlive this
  // object, and --out lands in it during parsing. The values of --peds and --ticks are kept as
  // text, so that parseOptions can check their range and quote them in its own errors.
  explicit Definitions(Options& options) {
    commandline::configure(app);
    app.add_option("--peds", peds,
                   "count at N peds, given once for each N (16, 64, 256 and 1024 by default)")
        ->type_name("N");
    app.add_option("--ticks", ticks, "count K ticks of each world (16 by default), at most 1000")
        ->type_name("K");
    app.add_option("--out", options.out, "where to write what was counted, as JSON")
        ->type_name("FILE");
    app.add_flag("-h,--help", help, "show this and exit");
  }
};

// Empty when the arguments are good; otherwise what is wrong with which.
std::string parseOptions(Definitions& definitions, const std::vector<std::string>& args,
                         Options& options) {
  std::string error;
  if (!commandline::parse(definitions.app, args, error)) return error;
  if (std::string wrong = readPedCounts(definitions.peds, options.peds); !wrong.empty()) {
    return wrong;
  }
  std::int64_t number = 0;
  if (!definitions.ticks.empty()) {
    if (!commandline::wholeNumber(definitions.ticks, 1, kMostTicks, number)) {
      return "--ticks " + calls::printable(definitions.ticks) +
             ": not a number of ticks from 1 to 1000";
    }
    options.ticks = static_cast<int>(number);
  }
  // Help needs no FILE, so --help alone passes. A bad --peds or --ticks has already been refused
  // by now, even beside --help.
  if (!definitions.help && options.out.empty()) return "--out FILE is missing";
  if (options.peds.empty()) options.peds = {16, 64, 256, 1024};
  return {};
}

// Empty when the ticks did their work; otherwise what they did wrong.
std::string checkWork(const BenchWorld& world, const Measurement& m, std::uint64_t natives) {
  const sim::Simulator& host = sim::simulator();
  if (!host.faults.empty()) return "host fault: " + host.faults.front();
  // With 16 ticks of 500 natives each, exactly 8000 must have been made. One more or one fewer
  // fails, since the plugin and its floor can be compared only if they did the same work.
  const std::uint64_t expected = m.nativesPerTick * static_cast<std::uint64_t>(m.ticks);
  if (natives != expected) {
    return std::to_string(natives) + " natives in " + std::to_string(m.ticks) + " ticks, not " +
           std::to_string(m.nativesPerTick) + " a tick";
  }
  // A floor leaves the plugin's list alone, so only a plugin run has records to check.
  if (m.plugin && !allTrackedAndArmed(world)) return "the plugin's list does not hold every ped";
  return {};
}

// Plays one world at one N for one subject and returns checkWork's verdict. Each call builds its
// own world, and the floor's is set up just as the plugin's is, so both start from the same state.
// It fills m before the first tick, so main can name the label even when the check fails.
std::string count(const CountedWorld& counted, int peds, bool plugin, int ticks, Measurement& m) {
  BenchWorld world;
  counted.setUp(world, peds);
  const Change change = plugin ? counted.pluginChange : counted.floorChange;
  const Tick tick = plugin ? pluginTick : counted.floor;
  // Labels read like "Churn/64/plugin". They are unique as long as no N is given twice.
  m = {std::string(counted.name) + "/" + std::to_string(peds) + (plugin ? "/plugin" : "/floor"),
       counted.name,
       peds,
       plugin,
       ticks,
       counted.natives(world)};

  // Set-up has already made natives, so only the difference counts. It spans the changes between
  // ticks too: a change that called a native would make checkWork fail.
  const std::uint64_t nativesBefore = sim::simulator().nativeCalls;
  for (int i = 0; i < ticks; ++i) {
    change(world);
    // The macro flips collection rather than setting it. Started with --collect-atstart=no, the
    // first flip turns it on and the second off; started with collection on, the changes would be
    // counted and the ticks left out. The pair must therefore stay balanced around the tick.
    CALLGRIND_TOGGLE_COLLECT;
    tick(world);
    CALLGRIND_TOGGLE_COLLECT;
  }
  // A dump also sets callgrind's counters back to zero, so the next measurement starts from
  // nothing and each dump holds only its own ticks.
  CALLGRIND_DUMP_STATS_AT(m.label.c_str());
  return checkWork(world, m, sim::simulator().nativeCalls - nativesBefore);
}

constexpr int kCountedArmings = 1024;
const char* volatile gameText = kCarriedName;  // read at run time, as the game's text is

// Makes the names of 1024 armings in a single dump, with no world and no host calls. main records
// the 1024 as peds and the ticks as 1, so dividing the dump by both gives the cost of one arming.
void countArmingNames() {
  std::size_t sink = 0;
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < kCountedArmings; ++i) sink += makeArmingNames(gameText);
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_DUMP_STATS_AT("ArmingNames");
  // The sum is also zero if the name already carries the marker, because makeArmingNames then
  // returns 0 before making the counterpart.
  if (sink == 0) std::abort();  // keeps the strings from being optimised away
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  bench::Options options;
  bench::Definitions definitions(options);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const std::string error = bench::parseOptions(definitions, args, options); !error.empty()) {
    return commandline::refuse(bench::kProgram, error);
  }
  // Asked before the valgrind check, so that the help can be read in a plain run.
  if (definitions.help) {
    return commandline::showHelp(
        bench::kProgram, commandline::help(definitions.app, bench::kPurpose, bench::kClosing));
  }
  if (RUNNING_ON_VALGRIND == 0) {
    return commandline::refuse(bench::kProgram, "not running under callgrind: nothing to count");
  }

  nlohmann::json measurements = nlohmann::json::array();
  // With the default four values of N, this makes 3 * 4 * 2 = 24 measurements; ArmingNames is the
  // 25th.
  for (const bench::CountedWorld& world : bench::kWorlds) {
    for (int peds : options.peds) {
      for (bool plugin : {true, false}) {
        bench::Measurement m;
        const std::string failed = bench::count(world, peds, plugin, options.ticks, m);
        if (!failed.empty()) {
          std::fprintf(stderr, "twinholster_count: check failed, %s: %s\n", m.label.c_str(),
                       failed.c_str());
          // The first failure ends the run before FILE is opened, so FILE is written only when
          // every check has passed.
          return 1;
        }
        measurements.push_back({{"label", m.label},
                                {"world", m.world},
                                {"peds", m.peds},
                                {"subject", m.plugin ? "plugin" : "floor"},
                                {"ticks", m.ticks},
                                {"natives_per_tick", m.nativesPerTick}});
      }
    }
  }
  bench::countArmingNames();
  measurements.push_back({{"label", "ArmingNames"},
                          {"world", "ArmingNames"},
                          {"peds", bench::kCountedArmings},
                          {"subject", "names"},
                          {"ticks", 1},
                          {"natives_per_tick", 0}});
  std::ofstream out(options.out);
  out << measurements.dump(2) << '\n';
  // A file that could not be opened and a write that failed both leave the stream in a failed
  // state, and flushing first brings out errors still held back by the buffer.
  if (!out.flush()) {
    std::fprintf(stderr, "twinholster_count: %s: cannot be written\n",
                 calls::printable(options.out, calls::Quoting::bare).c_str());
    return 2;
  }
  return 0;
}
