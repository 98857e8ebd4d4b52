// The per-tick benchmarks of the shipped file: the real twinholster.asi and the floor DLL, each
// loaded by the Windows player beside the stand-in host and played in the same process, in
// pairs shuffled once; every tick timed on its own, the world's changes between ticks untimed.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "bench/arming_names.h"
#include "bench/floor_orders.h"
#include "bench/ped_counts.h"
#include "bench/worlds.h"
#include "boundary/host_types.h"
#include "calls/printable.h"
#include "runner/command_line.h"
#include "runner/player.h"
#include "sim/simulator.h"
#include "sim/world.h"

namespace bench {

namespace {

constexpr const char* kProgram = "twinholster_wine_bench";
constexpr const char* kPurpose =
    "Times the real twinholster.asi and its floor DLL, each loaded beside the stand-in host, tick "
    "by tick. Each repetition times at least 8 ticks and about M natives of one world, N peds, "
    "plugin or floor, in pairs shuffled once.";
constexpr const char* kClosing =
    "Exit status: 0 all checks passed, 1 a check of the ticks' work failed, 2 bad arguments or a\n"
    "FILE that cannot be written.\n";
constexpr const char* kPluginFile = "twinholster.asi";
constexpr int kLeastTimedTicks = 8;

enum class WorldKind { steadyState, churn, firstContact };

struct BenchedWorld {
  const char* name;  // as the native benchmarks are named
  WorldKind kind;
  FloorTick timedTick;
};

using Change = void (*)(BenchWorld&);
void noChange(BenchWorld&) {}

// One tick of a run: the world's change before it, which of the plugin's ticks it is (the
// floor's orders), and whether it is timed.
struct Step {
  Change change;
  FloorTick tick;
  bool timed;
};

// A run starts as the game does, with a first contact, and brings the world to the state that
// its timed ticks measure, as the native benchmarks' set-up does. Its last tick is never timed:
// a tick ends when the next one starts.
std::vector<Step> scheduleOf(WorldKind kind, const BenchWorld& world, int timed) {
  std::vector<Step> steps{{noChange, FloorTick::firstContact, false}};
  switch (kind) {
    case WorldKind::steadyState:
      steps.push_back({noChange, FloorTick::steadyState, false});
      steps.insert(steps.end(), static_cast<std::size_t>(timed),
                   {noChange, FloorTick::steadyState, true});
      steps.push_back({noChange, FloorTick::steadyState, false});
      break;
    case WorldKind::churn:
      steps.insert(steps.end(), static_cast<std::size_t>(churnSettlingTicks(world)),
                   {changeChurn, FloorTick::churn, false});
      steps.insert(steps.end(), static_cast<std::size_t>(timed),
                   {changeChurn, FloorTick::churn, true});
      steps.push_back({changeChurn, FloorTick::churn, false});
      break;
    case WorldKind::firstContact:
      // The plugin's list cannot be emptied from outside: its peds all die and leave the
      // listing, and the untimed tick after drops them, before they come back as new ones.
      steps.push_back({retirePeds, FloorTick::retired, false});
      for (int i = 0; i < timed; ++i) {
        steps.push_back({renewPeds, FloorTick::firstContact, true});
        steps.push_back({retirePeds, FloorTick::retired, false});
      }
      break;
  }
  return steps;
}

std::uint64_t nativesOf(FloorTick tick, const BenchWorld& world) {
  switch (tick) {
    case FloorTick::firstContact:
      return firstContactNatives(world);
    case FloorTick::steadyState:
      return steadyStateNatives(world);
    case FloorTick::churn:
      return churnNatives(world);
    case FloorTick::retired:
      return retiredNatives(world);
  }
  return 0;
}

constexpr BenchedWorld kWorlds[] = {
    {"SteadyState", WorldKind::steadyState, FloorTick::steadyState},
    {"Churn", WorldKind::churn, FloorTick::churn},
    {"FirstContact", WorldKind::firstContact, FloorTick::firstContact}};

void buildWorldOf(WorldKind kind, BenchWorld& world, int peds) {
  if (kind == WorldKind::churn) {
    buildChurnWorld(world, peds);
  } else {
    buildWorld(world, peds, peds);
  }
  sim::simulator().context = sim::Context::outside;  // the player decides who is running
}

using Clock = std::chrono::steady_clock;

// What the simulator's tick changes do over one run: make the change, give the floor its
// orders, and time and check the tick that has just ended.
struct Run {
  BenchWorld world;
  std::vector<Step> steps;
  bool floor = false;
  FloorOrders orders;

  std::size_t next = 0;  // the step that the coming tick plays
  std::uint64_t nativesBefore = 0;
  Clock::time_point started;
  Clock::duration timed{};
  int timedTicks = 0;
  std::string failure;  // the first check that failed
};

void failOnce(Run& run, std::string what) {
  if (run.failure.empty()) run.failure = std::move(what);
}

// The ticks' checks are of work, never of time: the natives each tick must make, and the
// pairs every tick leaves.
void endTick(Run& run) {
  const Step& ended = run.steps[run.next - 1];
  const std::uint64_t natives = sim::simulator().nativeCalls - run.nativesBefore;
  const std::uint64_t expected = nativesOf(ended.tick, run.world);
  if (natives != expected) {
    failOnce(run, "tick " + std::to_string(run.next) + " made " + std::to_string(natives) +
                      " natives, not " + std::to_string(expected));
  }
  if (ended.tick != FloorTick::retired && !everyLivingPedArmed(run.world)) {
    failOnce(run, "tick " + std::to_string(run.next) + " left a living ped without its pair");
  }
}

void startTick(Run& run, const Clock::time_point now) {
  if (run.next > 0) {
    if (run.steps[run.next - 1].timed) {
      run.timed += now - run.started;
      ++run.timedTicks;
    }
    endTick(run);
  }
  if (run.next == 0 && run.floor) {
    const auto install = reinterpret_cast<FloorOrdersInstall>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(kFloorFile), kFloorOrdersExport)));
    if (install == nullptr) {
      failOnce(run, std::string(kFloorFile) + " has no " + kFloorOrdersExport);
    } else {
      install(&run.orders);
    }
  }
  const Step& step = run.steps[run.next++];
  step.change(run.world);
  run.orders.tick = step.tick;
  run.nativesBefore = sim::simulator().nativeCalls;
  run.started = Clock::now();
}

struct Options {
  std::vector<int> peds;
  int repetitions = 30;
  int natives = 400000;  // per repetition, roughly
  std::string out;
};

struct Job {
  const BenchedWorld* world;
  int peds;
  bool floor;
};

struct Result {
  Job job;
  int repetition;
  int ticks;
  double nsPerTick;
};

constexpr int kArmingsPerRepetition = 1024;

const char* volatile gameText = kCarriedName;  // read at run time, as the game's text is

// What the two name strings of one arming cost on their own under this platform's heap.
double nsPerArmingNames() {
  std::size_t sink = 0;
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < kArmingsPerRepetition; ++i) sink += makeArmingNames(gameText);
  const Clock::duration spent = Clock::now() - start;
  if (sink != kArmingsPerRepetition * std::string_view(kCounterpartName).size()) return -1;
  return std::chrono::duration<double, std::nano>(spent).count() / kArmingsPerRepetition;
}

// The options, defined once for parsing and for the help.
struct Definitions {
  CLI::App app{"", kProgram};
  std::vector<std::string> peds;
  std::string repetitions;
  std::string natives;
  bool help = false;

  explicit Definitions(Options& options) {
    commandline::configure(app);
    app.add_option("--peds", peds, "time N peds, given once for each N (64 and 1024 by default)")
        ->type_name("N");
    app.add_option("--repetitions", repetitions,
                   "R repetitions of each world and N, plugin and floor (30 by default)")
        ->type_name("R");
    app.add_option("--natives", natives, "about M natives a repetition (400000 by default)")
        ->type_name("M");
    app.add_option("--out", options.out, "where to write the times, as JSON")->type_name("FILE");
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
  if (!definitions.repetitions.empty()) {
    if (!commandline::wholeNumber(definitions.repetitions, 1, 1000, number)) {
      return "--repetitions " + calls::printable(definitions.repetitions) +
             ": not a number from 1 to 1000";
    }
    options.repetitions = static_cast<int>(number);
  }
  if (!definitions.natives.empty()) {
    if (!commandline::wholeNumber(definitions.natives, 1, 100000000, number)) {
      return "--natives " + calls::printable(definitions.natives) +
             ": not a number from 1 to 100000000";
    }
    options.natives = static_cast<int>(number);
  }
  if (!definitions.help && options.out.empty()) return "--out FILE is missing";
  if (options.peds.empty()) options.peds = {64, 1024};
  return {};
}

// Plays one repetition; empty when its checks passed, otherwise what failed.
std::string play(const Job& job, const Options& options, Result& result) {
  Run run;
  run.floor = job.floor;
  buildWorldOf(job.world->kind, run.world, job.peds);
  run.orders.world = &run.world;
  const std::uint64_t perTick = nativesOf(job.world->timedTick, run.world);
  const int timed = std::max(
      kLeastTimedTicks, static_cast<int>(static_cast<std::uint64_t>(options.natives) / perTick));
  run.steps = scheduleOf(job.world->kind, run.world, timed);

  sim::Simulator& host = sim::simulator();
  host.changes = [&run](sim::World&, int) { startTick(run, Clock::now()); };
  std::string error;
  const bool played = runner::playPlugin(static_cast<int>(run.steps.size()), error,
                                         job.floor ? kFloorFile : kPluginFile);
  host.changes = nullptr;
  if (!played) return error;
  if (!host.faults.empty()) return "host fault: " + host.faults.front();
  if (run.next != run.steps.size())
    return "the run ended after " + std::to_string(run.next) + " ticks";
  endTick(run);  // the last tick, untimed, is checked too
  if (!run.failure.empty()) return run.failure;

  result.ticks = run.timedTicks;
  result.nsPerTick = std::chrono::duration<double, std::nano>(run.timed).count() / run.timedTicks;
  return {};
}

// Times to a tenth of a nanosecond: the file is read by people too.
double tenths(double ns) {
  return std::round(ns * 10) / 10;
}

bool writeResults(const std::string& path, const std::vector<Result>& results,
                  const std::vector<double>& names) {
  nlohmann::ordered_json runs = nlohmann::ordered_json::array();
  for (const Result& r : results) {
    runs.push_back({{"world", r.job.world->name},
                    {"peds", r.job.peds},
                    {"subject", r.job.floor ? "floor" : "plugin"},
                    {"repetition", r.repetition},
                    {"ticks", r.ticks},
                    {"ns_per_tick", tenths(r.nsPerTick)}});
  }
  nlohmann::ordered_json namesNs = nlohmann::ordered_json::array();
  for (const double ns : names) namesNs.push_back(tenths(ns));
  std::ofstream out(path);
  out << nlohmann::ordered_json{{"runs", runs}, {"arming_names_ns", namesNs}}.dump(2) << '\n';
  return static_cast<bool>(out.flush());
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
  if (definitions.help) {
    return commandline::showHelp(
        bench::kProgram, commandline::help(definitions.app, bench::kPurpose, bench::kClosing));
  }
  // Each repetition is a pair, plugin and floor one right after the other in a random order,
  // so that both meet the same mood of the machine; the pairs are shuffled too. The seed is
  // fixed, so that every run plays the same order.
  std::mt19937 random(13);
  std::vector<std::array<bench::Result, 2>> pairs;
  for (const bench::BenchedWorld& world : bench::kWorlds) {
    for (int peds : options.peds) {
      for (int repetition = 0; repetition < options.repetitions; ++repetition) {
        pairs.push_back({bench::Result{{&world, peds, false}, repetition, 0, 0},
                         bench::Result{{&world, peds, true}, repetition, 0, 0}});
      }
    }
  }
  std::shuffle(pairs.begin(), pairs.end(), random);
  std::vector<bench::Result> jobs;
  for (auto& pair : pairs) {
    if (random() % 2 != 0) std::swap(pair[0], pair[1]);
    jobs.insert(jobs.end(), pair.begin(), pair.end());
  }
  std::vector<double> names;
  const std::size_t pairsPerNames = pairs.size() / static_cast<std::size_t>(options.repetitions);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    bench::Result& result = jobs[i];
    if (const std::string failed = bench::play(result.job, options, result); !failed.empty()) {
      std::fprintf(stderr, "twinholster_wine_bench: check failed, %s/%d/%s: %s\n",
                   result.job.world->name, result.job.peds, result.job.floor ? "floor" : "plugin",
                   failed.c_str());
      return 1;
    }
    // Between the pairs, spread over the run, as many times as each world and N is repeated.
    if (i % 2 == 1 && (i / 2) % pairsPerNames == 0) {
      names.push_back(bench::nsPerArmingNames());
      if (names.back() < 0) {
        std::fprintf(stderr, "twinholster_wine_bench: check failed: the arming's names\n");
        return 1;
      }
    }
  }
  if (!bench::writeResults(options.out, jobs, names)) {
    std::fprintf(stderr, "twinholster_wine_bench: %s: cannot be written\n",
                 calls::printable(options.out, calls::Quoting::bare).c_str());
    return 2;
  }
  std::printf("%zu repetitions played; all checks passed\n", jobs.size());
  return 0;
}
