// Records runs for the replay tests through the recording layer's native build: the bundled
// town whole, cut by a small size cap, and with the script started afresh at tick 5, and hostile
// worlds. Each trace lands beside the calls the simulated host saw in that run, as the lines
// --log prints, so that a replay can be held against the live run line for line: as the
// recording wrote it (<name>.trace.zst) and decompressed (<name>.trace).
// Usage: record_for_replay <town.json> <folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "calls/call_line.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"
#include "tests/hostile/choices.h"
#include "tests/hostile/hostile_world.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "trace/recorder.h"
#include "trace/trace_file.h"
#include "trace/trace_folder.h"
#include "trace/trace_reader.h"

namespace {

namespace fs = std::filesystem;

constexpr int kHostileWorlds = 20;
constexpr int kHostileTicks = 25;
// The compressed town reaches it in its fifth tick or so.
constexpr std::uint64_t kSmallCap = trace::kMinSizeCap;

bool failed = false;

void fail(const std::string& what) {
  std::fprintf(stderr, "record_for_replay: %s\n", what.c_str());
  failed = true;
}

// Plays what is staged with the recording layer between the plugin and the host, and keeps the
// run's one trace as <name>.trace.zst and <name>.trace and the host's calls as <name>.log.
void record(const fs::path& folder, const std::string& name, int ticks) {
  const fs::path layerFolder = folder / (name + ".traces");
  std::error_code ignored;
  fs::remove_all(layerFolder, ignored);
  if (!fs::create_directories(layerFolder, ignored)) {
    fail(layerFolder.string() + ": cannot be made");
    return;
  }
  trace::setTraceFolder(layerFolder.string());
  trace::setOwnModule(reinterpret_cast<const void*>(sim::kInProcessModule));
  std::string calls;
  sim::simulator().onCall = [&calls](const calls::Call& call) {
    calls::appendLine(calls, call);
    calls += '\n';
  };
  std::string error;
  if (!runner::playPlugin(ticks, error)) fail(name + ": " + error);
  for (const std::string& fault : sim::simulator().faults) fail(name + ": host fault: " + fault);
  sim::simulator().onCall = nullptr;
  std::ofstream(folder / (name + ".log"), std::ios::binary) << calls;

  int made = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(layerFolder, ignored)) {
    std::ofstream(folder / (name + ".trace"), std::ios::binary)
        << twinholster::testing::traceTextOf(entry.path());
    fs::rename(entry.path(), folder / (name + ".trace.zst"), ignored);
    ++made;
  }
  if (made != 1 || ignored) fail(name + ": " + std::to_string(made) + " traces, not one");
  fs::remove_all(layerFolder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: record_for_replay <town.json> <folder>\n");
    return 2;
  }
  const fs::path folder = argv[2];
  std::error_code error_code;
  fs::create_directories(folder, error_code);
  if (error_code) {
    std::fprintf(stderr, "record_for_replay: %s: %s\n", argv[2], error_code.message().c_str());
    return 2;
  }
  runner::Scenario town;
  std::string error;
  if (!runner::loadScenario(argv[1], town, error)) {
    std::fprintf(stderr, "record_for_replay: %s\n", error.c_str());
    return 2;
  }

  sim::resetSimulator();
  runner::stageScenario(town, sim::simulator());
  record(folder, "town", town.ticks);

  // The least cap from the smallest on that ends the recording inside a tick: a cap met at the
  // first line of a tick (its listing, the longest) ends it between two.
  for (std::uint64_t cap = kSmallCap; cap < 4 * kSmallCap; cap += 64) {
    trace::setSizeCap(cap);
    sim::resetSimulator();
    runner::stageScenario(town, sim::simulator());
    record(folder, "town-capped", town.ticks);
    std::ifstream in(folder / "town-capped.trace", std::ios::binary);
    const trace::TraceCheck check = trace::checkTrace(in);
    if (check.ending.insideTick || failed) break;
  }
  trace::setSizeCap(trace::kDefaultSizeCap);

  // The host starts the script afresh at tick 5, as a game does when a save is loaded.
  sim::resetSimulator();
  runner::stageScenario(town, sim::simulator());
  sim::simulator().changes = [staged = sim::simulator().changes](sim::World& world,
                                                                 std::int64_t tick) {
    staged(world, tick);
    if (tick == 5) sim::simulator().restartScript = true;
  };
  record(folder, "town-restarted", town.ticks);

  for (int seed = 1; seed <= kHostileWorlds; ++seed) {
    std::mt19937_64 generator(static_cast<std::uint64_t>(seed));
    twinholster::hostile::Choices choices;
    choices.generator = &generator;
    sim::resetSimulator();
    sim::Simulator& host = sim::simulator();
    twinholster::hostile::stageHostileWorld(host, choices);
    record(folder, "hostile-" + std::to_string(seed), kHostileTicks);
  }
  if (failed) return 1;
  std::printf("runs recorded in %s\n", folder.string().c_str());
  return 0;
}
