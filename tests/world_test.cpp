// Worlds made from traces: recorded through the recording layer (and by twinholster-trace.asi
// under Wine), made into a world, played again and recorded: the second trace's body is the
// first's, line for line, for the town and hostile worlds with every odd answer of their hosts.
// A trace no world gives is refused at its line; a changed plugin plays on in the world of a trace
// its replay departs from; and the command keeps its statuses, messages and outputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "arming/counterpart.h"
#include "arming/discovery.h"
#include "calls/call_line.h"
#include "host/dll_main.h"
#include "host/host_api.h"
#include "host/keyboard.h"
#include "host/plugin_state.h"
#include "natives/natives.h"
#include "runner/player.h"
#include "runner/report.h"
#include "runner/scenario.h"
#include "runner/scenario_writer.h"
#include "runner/world_from_trace.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"
#include "tests/hostile/choices.h"
#include "tests/hostile/hostile_world.h"
#include "tests/support/needs.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "trace/recorder.h"
#include "trace/trace_file.h"
#include "trace/trace_folder.h"

namespace twinholster::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";
const std::string kWorldCommand = TWINHOLSTER_WORLD;
const std::string kRunner = TWINHOLSTER_RUNNER;
const fs::path kWindowsBuild = TWINHOLSTER_WINDOWS_BUILD_DIR;

runner::Scenario town() {
  runner::Scenario scenario;
  std::string error;
  EXPECT_TRUE(runner::loadScenario(kTown, scenario, error)) << error;
  return scenario;
}

// A folder of the test's own, gone with it.
struct Folder {
  fs::path path;
  explicit Folder(const std::string& name)
      : path(fs::temp_directory_path() /
             ("world_test_" + std::to_string(::getpid()) + "_" + name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// Plays what `stage` puts in the simulator through the recording layer and returns the trace.
std::string record(const std::function<void(sim::Simulator&)>& stage, std::int64_t ticks,
                   std::uint64_t sizeCap = trace::kDefaultSizeCap) {
  const Folder folder("recording");
  trace::setTraceFolder(folder.path.string());
  trace::setOwnModule(reinterpret_cast<const void*>(sim::kInProcessModule));
  trace::setSizeCap(sizeCap);
  sim::resetSimulator();
  stage(sim::simulator());
  std::string error;
  EXPECT_TRUE(runner::playPlugin(ticks, error)) << error;
  EXPECT_THAT(sim::simulator().faults, IsEmpty());
  trace::setSizeCap(trace::kDefaultSizeCap);
  trace::setTraceFolder(".");
  std::string text;
  int made = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
    text = twinholster::testing::traceTextOf(entry.path());
    ++made;
  }
  EXPECT_EQ(made, 1);
  return text;
}

struct Made {
  bool made = false;
  runner::MadeWorld world;
  runner::WorldFile file;
  runner::NoWorld why;
};

Made worldOf(const std::string& trace) {
  Made out;
  const runner::TraceOpener open = [&trace]() -> std::unique_ptr<std::istream> {
    return std::make_unique<std::istringstream>(trace);
  };
  out.made = runner::worldFile(open, "a world", out.world, out.file, out.why);
  return out;
}

// The body up to and with the last scriptWait: the trace's complete ticks.
Lines completeTicks(const Lines& body) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i].find("  scriptWait(") != std::string::npos) end = i + 1;
  }
  return Lines(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(end));
}

// The world made of the trace, played and recorded again: what the second trace holds of the
// first's complete ticks is theirs, line for line.
void expectRoundTrip(const std::string& trace, bool whole = true) {
  const Made made = worldOf(trace);
  ASSERT_TRUE(made.made) << made.why.problem.line << ": " << made.why.problem.what;
  const runner::Scenario world = made.file.world;
  const std::string again =
      record([&world](sim::Simulator& host) { runner::stageScenario(world, host); }, world.ticks);
  const Lines first = bodyOf(trace);
  const Lines second = bodyOf(again);
  if (whole) {
    EXPECT_THAT(second, ElementsAreArray(first));
  } else {
    const Lines complete = completeTicks(first);
    ASSERT_GE(second.size(), complete.size());
    EXPECT_THAT(
        Lines(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(complete.size())),
        ElementsAreArray(complete));
  }
}

TEST(WorldFromTraceTest, TheTownComesBackLineForLineAsTheTownItWas) {
  const runner::Scenario bundled = town();
  const std::string trace = record(
      [&bundled](sim::Simulator& host) { runner::stageScenario(bundled, host); }, bundled.ticks);
  expectRoundTrip(trace);
  // The world the trace shows is the town's: its events as the town has them, but what the
  // trace never shows (its names, what a ped carries that no group the plugin asks for holds).
  const Made made = worldOf(trace);
  ASSERT_TRUE(made.made);
  std::vector<std::string> events;
  for (const runner::ScenarioEvent& e : made.file.world.events) {
    events.push_back(std::to_string(e.tick) + " " + std::to_string(static_cast<int>(e.kind)) + " " +
                     std::to_string(e.ped));
  }
  using K = runner::EventKind;
  const auto of = [](int tick, K kind, int ped) {
    return std::to_string(tick) + " " + std::to_string(static_cast<int>(kind)) + " " +
           std::to_string(ped);
  };
  EXPECT_THAT(events, ElementsAreArray(Lines{
                          of(1, K::dies, 113),
                          of(2, K::keyPressed, 0),
                          of(2, K::appears, 115),
                          of(3, K::appears, 112),
                          of(3, K::listedTwice, 112),
                          of(5, K::loses, 101),
                          of(5, K::changes, 117),
                          of(6, K::keyPressed, 0),
                          of(6, K::vanishes, 110),
                          of(6, K::dies, 109),
                          of(7, K::listingEmpty, 0),
                          of(7, K::dies, 107),
                          of(7, K::changes, 116),
                          of(8, K::comesBack, 110),
                          of(8, K::dies, 112),
                          of(9, K::becomesPlayer, 105),
                          of(10, K::loses, 103),
                      }));
  EXPECT_EQ(made.file.world.player, 100);
  EXPECT_EQ(made.file.world.ticks, 12);
  EXPECT_THAT(made.world.notes, IsEmpty());
  // Each weapon the groups answered is filed under its group; the deputy carries nothing the
  // trace shows.
  for (const runner::DeclaredWeapon& weapon : made.file.world.weapons) {
    if (weapon.name == "WEAPON_REVOLVER_CATTLEMAN") {
      EXPECT_EQ(weapon.group, 0xBE5B8969u);
    }
    if (weapon.name == "WEAPON_PISTOL_MAUSER") {
      EXPECT_EQ(weapon.group, 0x18D5FA97u);
    }
  }
  for (const runner::DeclaredPed& ped : made.file.world.peds) {
    if (ped.handle == 102) {
      EXPECT_THAT(ped.carries, IsEmpty());
    }
    if (ped.handle == 104) {
      EXPECT_EQ(ped.componentsReadyAt, 4);
    }
    if (ped.handle == 117) {
      EXPECT_TRUE(ped.refusesGives);
    }
  }
}

TEST(WorldFromTraceTest, ARestartAndATraceCutAtItsCapComeBackToTheirCompleteTicks) {
  const runner::Scenario bundled = town();
  const auto staged = [&bundled](sim::Simulator& host) {
    runner::stageScenario(bundled, host);
    host.changes = [changes = host.changes](sim::World& world, std::int64_t tick) {
      changes(world, tick);
      if (tick == 5) sim::simulator().restartScript = true;
    };
  };
  expectRoundTrip(record(staged, bundled.ticks));

  // Capped inside a tick (the compressed town reaches this cap in its fifth; the least cap it
  // meets at the first line of a tick, its listing, the longest): the world of its complete
  // ticks, which it says.
  constexpr std::uint64_t kCap = trace::kMinSizeCap + 128;
  const std::string capped =
      record([&bundled](sim::Simulator& host) { runner::stageScenario(bundled, host); },
             bundled.ticks, kCap);
  expectRoundTrip(capped, false);
  const Made made = worldOf(capped);
  ASSERT_TRUE(made.made);
  const Lines body = bodyOf(capped);
  const auto complete =
      static_cast<int>(std::count_if(body.begin(), body.end(), [](const std::string& line) {
        return line.find("  scriptWait(") != std::string::npos;
      }));
  ASSERT_GE(complete, 1);
  ASSERT_LT(complete, bundled.ticks);
  EXPECT_EQ(made.file.world.ticks, complete);
  EXPECT_THAT(
      made.world.notes,
      ElementsAreArray(Lines{"the recording ends inside tick " + std::to_string(complete + 1) +
                             " (it reached its size cap of " + std::to_string(kCap) +
                             " bytes, and the plugin played on unrecorded); the world "
                             "holds its " +
                             std::to_string(complete) +
                             (complete == 1 ? " complete tick" : " complete ticks")}));
}

// Hostile worlds: junk high halves, null names, listings of strangers, counts above the array
// and negative, component counts that lie, refused gives, second copies, handles coming back as
// others and handle 0, key messages of every word, the player switching.
TEST(WorldFromTraceTest, HostileWorldsComeBackLineForLine) {
  constexpr int kWorlds = 200;
  constexpr int kTicks = 60;
  for (int seed = 1; seed <= kWorlds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 generator(static_cast<std::uint64_t>(seed));
    hostile::Choices choices{&generator, {}, 0};
    const std::string trace = record(
        [&choices](sim::Simulator& host) { hostile::stageHostileWorld(host, choices); }, kTicks);
    expectRoundTrip(trace);
    if (::testing::Test::HasFailure()) return;
  }
}

// What no hostile world does: a player that switches inside a listing, each answer of the
// plugin's knobs at once.
TEST(WorldFromTraceTest, TheHostsKnobsComeBackLineForLine) {
  const runner::Scenario bundled = town();
  const auto staged = [&bundled](sim::Simulator& host) {
    runner::stageScenario(bundled, host);
    host.changes = [changes = host.changes](sim::World& world, std::int64_t tick) {
      changes(world, tick);
      sim::Knobs& knobs = sim::simulator().knobs;
      switch (tick) {
        case 2:
          knobs.playerPedAnswers = {100, 105, 100, 106};  // a switch between two listed handles
          break;
        case 3:
          knobs.resultHighHalf = 0xDEADBEEF;
          knobs.nullWeaponNames = true;
          break;
        case 4:
          knobs.resultHighHalf = 0;
          knobs.reportListingCount = true;
          knobs.listingCount = 5000;
          break;
        case 8:
          knobs.listingCount = -1;
          break;
        case 9:
          knobs.reportListingCount = false;
          knobs.nullWeaponNames = false;
          knobs.secondCopies = true;
          if (sim::SimPed* ped = sim::findPed(world, 114)) ped->componentCount = 7;
          break;
        default:
          break;
      }
    };
  };
  expectRoundTrip(record(staged, bundled.ticks));
}

// Lines of a trace, one edited.
std::string edited(const std::string& trace, const std::string& from, const std::string& to,
                   int nth = 1) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) at = trace.find(from, at == std::string::npos ? 0 : at + 1);
  EXPECT_NE(at, std::string::npos) << from;
  std::string out = trace;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

std::int64_t lineOf(const std::string& trace, const std::string& text, int nth = 1) {
  std::size_t at = std::string::npos;
  for (int i = 0; i < nth; ++i) at = trace.find(text, at == std::string::npos ? 0 : at + 1);
  return std::count(trace.begin(), trace.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
}

// A trace is refused at the line whose answer no world gives, saying what no world does.
TEST(WorldFromTraceTest, RefusesATraceNoWorldGivesAtItsLine) {
  const runner::Scenario bundled = town();
  const std::string trace = record(
      [&bundled](sim::Simulator& host) { runner::stageScenario(bundled, host); }, bundled.ticks);
  const std::string dead = "tick 1  isEntityDead(101) -> 0\n";
  const struct {
    const char* what;
    std::string trace;
    std::int64_t line;
    std::string message;
  } cases[] = {
      {"dead, then not, in one tick with nothing between",
       edited(trace, dead, "tick 1  isEntityDead(101) -> 1\n", 2), lineOf(trace, dead, 2),
       "isEntityDead(101) answered 1, where isEntityDead(101) answered 0 at line " +
           std::to_string(lineOf(trace, dead)) +
           ", in tick 1 with nothing between: no world changes whether a ped is dead inside a "
           "tick"},
      {"a name hashed as the game does not",
       edited(trace, "hashOfName(\"ADD_REASON_DEFAULT\") -> 0x2CD419DC",
              "hashOfName(\"ADD_REASON_DEFAULT\") -> 0x2CD419DD"),
       lineOf(trace, "hashOfName(\"ADD_REASON_DEFAULT\") -> 0x2CD419DC"),
       "hashOfName(\"ADD_REASON_DEFAULT\") answered 0x2CD419DD, where the game's hash of that name "
       "is 0x2CD419DC: no world hashes a name otherwise"},
      {"a truth of 2",
       edited(trace, "tick 1  isPedHuman(101) -> 1", "tick 1  isPedHuman(101) -> 2"),
       lineOf(trace, "tick 1  isPedHuman(101) -> 1"),
       "isPedHuman(101) answered 2: a world answers a truth with 0 or 1"},
      {"a ped that does not exist yet answers for itself",
       edited(trace, "tick 1  doesEntityExist(101) -> 1", "tick 1  doesEntityExist(101) -> 0"),
       lineOf(trace, "tick 1  doesEntityExist(101) -> 1"),
       "doesEntityExist(101) answered 0 in tick 1, where isPedHuman(101) at line " +
           std::to_string(lineOf(trace, "tick 1  isPedHuman(101) -> 1")) +
           " shows the ped there: no world has a ped answer for itself that does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Made made = worldOf(c.trace);
    EXPECT_FALSE(made.made);
    EXPECT_FALSE(made.why.malformed);
    EXPECT_EQ(made.why.problem.line, c.line);
    EXPECT_EQ(made.why.problem.what, c.message);
  }
}

// A changed plugin, played in-process: the plugin's own discovery, and an arming that leaves
// every weapon but a revolver alone, counting the ped as armed with the weapon it carries.
void revolversOnly() {
  PluginState state{buildHolsterBeltSet(holsterBeltNames), {}};
  PedListingBuffer listing{};
  for (;;) {
    discoveryPass(state.trackedPeds, listing);
    visitTracked(state.trackedPeds, [&state](TrackedPed& record) {
      const Ped ped = record.ped;
      if (isEntityDead(ped) || !doesEntityExist(ped)) return false;
      if (record.armed != 0) {
        if (!pedHasWeapon(ped, record.secondaryWeapon, 0, 0)) record.armed = 0;
        return true;
      }
      if (record.holsterHash == 0 && pedComponentsReady(ped)) {
        for (std::int32_t k = 0, n = pedComponentCount(ped); k < n; ++k) {
          std::array<std::uint64_t, 4> out{};
          pedComponentAt(ped, k, &out[0], &out[1], &out[2], &out[3]);
          if (contains(state.holsterBelts, static_cast<NameHash>(out[0]))) {
            record.holsterHash = static_cast<NameHash>(out[0]);
            break;
          }
        }
      }
      if (!contains(state.holsterBelts, record.holsterHash)) return true;
      NameHash carried = pedWeaponInSlot(ped, 0xBE5B8969, 1, 1);
      if (carried == 0) carried = pedWeaponInSlot(ped, 0x18D5FA97, 1, 1);
      const char* text = weaponNameOf(carried);
      const std::string name = text != nullptr ? text : "";
      record.armed = 1;
      if (name.rfind("WEAPON_REVOLVER_", 0) != 0) {
        record.secondaryWeapon = carried;
        return true;
      }
      const NameHash primary = hashOfName(name.c_str());
      const NameHash candidate = hashOfName(dualWieldCounterpart(name).c_str());
      const NameHash secondary = isWeaponValid(candidate) ? candidate
                                 : isWeaponValid(primary) ? primary
                                                          : 0;
      if (secondary == 0) return true;
      pedDualSwitch(ped, 1);
      for (const auto& [weapon, attachPoint] : {std::pair{primary, 2}, std::pair{secondary, 3}}) {
        giveWeaponToPed(ped, weapon, 100, 0, 1, attachPoint, 0, 0.5f, 1.0f,
                        hashOfName("ADD_REASON_DEFAULT"), 0, 0, 0);
      }
      record.primaryWeapon = primary;
      record.secondaryWeapon = secondary;
      for (const auto& [id, value] : {std::pair{116, 1}, std::pair{54, 0}, std::pair{91, 0}}) {
        setPedAttribute(ped, id, value);
      }
      return true;
    });
    scriptWait(0);
  }
}

struct Played {
  Lines timeline;
  std::int64_t lastTick = 0;
  std::string summary;
};

// The changed plugin loaded and played in the world staged in the simulator, read by the runner.
Played playChanged(const runner::Scenario& world) {
  // The recording layer, between the plugin and the host in this program, keeps its trace here.
  const Folder traces("changed");
  trace::setTraceFolder(traces.path.string());
  Played played;
  std::vector<calls::KeptCall> log;
  sim::Simulator& host = sim::simulator();
  host.onCall = [&log](const calls::Call& call) { log.emplace_back(call); };
  const HINSTANCE module = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);
  sim::asLoader(module, [module] {
    scriptRegister(module, revolversOnly);
    keyboardHandlerRegister(onKeyboardMessage);
  });
  sim::playRegisteredScript(world.ticks);
  sim::asLoader(module, [module] {
    scriptUnregister(module);
    keyboardHandlerUnregister(onKeyboardMessage);
  });
  EXPECT_THAT(host.faults, IsEmpty());
  host.onCall = nullptr;
  trace::setTraceFolder(".");
  runner::Report report;
  runner::startReport(report, world, world.ticks, [&played](const runner::TimelineLine& line) {
    played.timeline.push_back(std::to_string(line.tick) + " " + line.subject + "  " + line.what);
  });
  for (const calls::KeptCall& kept : log) {
    runner::reportCall(report, kept.call);
    if (kept.call.kind == calls::CallKind::scriptWait) played.lastTick = kept.call.tick;
  }
  runner::finishReport(report);
  played.summary = runner::formatSummary(report.summary);
  return played;
}

// The loop of the README: a trace of the town, the world from it, the changed plugin played in
// that world to its end, where a replay of the trace stops at the first armed pistol.
TEST(WorldFromTraceTest, AChangedPluginPlaysOnToTheEndInTheWorldOfATrace) {
  const runner::Scenario bundled = town();
  const std::string trace = record(
      [&bundled](sim::Simulator& host) { runner::stageScenario(bundled, host); }, bundled.ticks);
  const Made made = worldOf(trace);
  ASSERT_TRUE(made.made) << made.why.problem.what;
  sim::resetSimulator();
  runner::stageScenario(made.file.world, sim::simulator());
  const Played changed = playChanged(made.file.world);
  EXPECT_EQ(changed.lastTick, 12);
  EXPECT_THAT(changed.summary, StartsWith("summary: 12 ticks, 18 peds seen, 16 tracked, 10 armed"));
  EXPECT_THAT(changed.timeline, Not(::testing::Contains(HasSubstr("WEAPON_PISTOL_MAUSER in the"))));
  // Each pistol it carries, left alone, is what its armed check asks about, and it holds it.
  EXPECT_THAT(changed.timeline, Not(::testing::Contains(HasSubstr("lost WEAPON_PISTOL"))));
  EXPECT_THAT(changed.timeline, Not(::testing::Contains(HasSubstr("ped 105  armed"))));
  EXPECT_THAT(changed.timeline,
              ::testing::Contains("1 ped 101  armed  WEAPON_REVOLVER_CATTLEMAN in the right "
                                  "holster (2), WEAPON_REVOLVER_CATTLEMAN_DUALWIELD in the left "
                                  "holster (3)"));
  EXPECT_THAT(changed.timeline,
              ::testing::Contains("11 ped 103  armed again  WEAPON_REVOLVER_DOUBLEACTION_DUALWIELD "
                                  "in the right holster (2), WEAPON_REVOLVER_DOUBLEACTION in the "
                                  "left holster (3)"));
}

// ---------------------------------------------------------------------------------------------
// The command, as a person runs it.

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (const char c : arg) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Ran {
  int status = -1;
  std::string out;
  std::string err;
};

Ran run(const std::string& program, const std::vector<std::string>& args,
        const std::string& shellHead = {}) {
  const Folder folder("run");
  std::string command = shellHead + quoted(program);
  for (const std::string& arg : args) command += " " + quoted(arg);
  command += " >" + quoted(folder.file("out")) + " 2>" + quoted(folder.file("err"));
  Ran ran;
  const int status = std::system(command.c_str());
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.out = contentOf(folder.file("out"));
  ran.err = contentOf(folder.file("err"));
  return ran;
}

std::string townTrace() {
  const runner::Scenario bundled = town();
  return record([&bundled](sim::Simulator& host) { runner::stageScenario(bundled, host); },
                bundled.ticks);
}

TEST(WorldCommandTest, WritesTheWorldWholeAndThePlayOfItIsTheTrace) {
  const Folder folder("written");
  const std::string trace = townTrace();
  const std::string traceFile = folder.file("town.trace.txt");
  std::ofstream(traceFile, std::ios::binary) << trace;
  const std::string worldFile = folder.file("town.world.json");
  const Ran made = run(kWorldCommand, {"--trace", traceFile, "--output", worldFile});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  EXPECT_EQ(made.err, "twinholster_world: the world of " + traceFile +
                          ", 12 ticks of 19 peds: " + worldFile + "\n");
  // Only the world is left in the folder.
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_THAT(files, ElementsAreArray(Lines{"town.trace.txt", "town.world.json"}));
  // Standard output takes the same text, and the trace sent compressed, as the recording writes
  // it or as gzip, makes the same world.
  const Ran printed = run(kWorldCommand, {"--trace", traceFile});
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out, contentOf(worldFile));
  const std::string ticks = printed.out.substr(printed.out.find("\"ticks\""));
  for (const auto& [name, bytes] : {std::pair{"town.trace.txt.zst", zstdOf(trace)},
                                    std::pair{"town.trace.txt.gz", gzipOf(trace)}}) {
    const std::string packed = folder.file(name);
    std::ofstream(packed, std::ios::binary) << bytes;
    const Ran unpacked = run(kWorldCommand, {"--trace", packed});
    ASSERT_EQ(unpacked.status, 0) << name << ": " << unpacked.err;
    EXPECT_EQ(unpacked.out.substr(unpacked.out.find("\"ticks\"")), ticks) << name;
  }
  // Played, the world makes the trace's calls.
  const Ran played = run(kRunner, {"--native", "--scenario", worldFile, "--log"});
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(played.out, [&trace] {
    std::string lines;
    for (const std::string& line : bodyOf(trace)) lines += line + "\n";
    return lines;
  }());
}

TEST(WorldCommandTest, RefusesWhatItCannotReadOrWriteWithItsStatus) {
  const Folder folder("refused");
  const std::string trace = townTrace();
  const std::string traceFile = folder.file("town.trace.txt");
  std::ofstream(traceFile, std::ios::binary) << trace;
  const std::string dead = "tick 1  isEntityDead(101) -> 0\n";
  const std::string noWorld = folder.file("no-world.trace.txt");
  std::ofstream(noWorld, std::ios::binary)
      << edited(trace, dead, "tick 1  isEntityDead(101) -> 1\n", 2);
  const std::string malformed = folder.file("malformed.trace.txt");
  std::ofstream(malformed, std::ios::binary)
      << edited(trace, dead, "tick 1  isEntityDead(101) -> x\n");
  const std::string cut = folder.file("cut.trace.txt");
  std::ofstream(cut, std::ios::binary)
      << trace.substr(0, trace.find("tick 5  doesEntityExist(101)") + 10);
  const std::string out = folder.file("world.json");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // its start
    std::string shellHead = {};
  } cases[] = {
      {"no trace", {}, 2, "twinholster_world: --trace is required (see --help)\n"},
      {"an unknown argument",
       {"--trace", traceFile, "--bogus"},
       2,
       "twinholster_world: unknown argument \"--bogus\" (see --help)\n"},
      {"a trace given twice",
       {"--trace", traceFile, "--trace", traceFile},
       2,
       "twinholster_world: --trace is given twice (see --help)\n"},
      {"a trace that is not there",
       {"--trace", folder.file("none.txt"), "--output", out},
       2,
       "twinholster_world: " + folder.file("none.txt") + ": cannot be read: "},
      {"a folder for a trace",
       {"--trace", folder.path.string(), "--output", out},
       2,
       "twinholster_world: " + folder.path.string() + ": is a directory, not a regular file"},
      {"a malformed trace, as a replay refuses it",
       {"--trace", malformed, "--output", out},
       2,
       "twinholster_world: " + malformed + ":" + std::to_string(lineOf(trace, dead)) + ": "},
      {"a trace no world gives",
       {"--trace", noWorld, "--output", out},
       2,
       "twinholster_world: " + noWorld + ":" + std::to_string(lineOf(trace, dead, 2)) +
           ": isEntityDead(101) answered 1, where isEntityDead(101) answered 0 at line "},
      {"a folder for the world",
       {"--trace", traceFile, "--output", folder.path.string()},
       2,
       "twinholster_world: " + folder.path.string() + ": is a directory, not a regular file"},
      {"the trace for the world",
       {"--trace", traceFile, "--output", traceFile},
       2,
       "twinholster_world: " + traceFile + ": is the trace itself"},
      {"a world larger than the files may be",
       {"--trace", traceFile, "--output", out},
       1,
       "twinholster_world: " + out + ": cannot be written: File too large",
       "ulimit -f 8; "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Ran ran = run(kWorldCommand, c.args, c.shellHead);
    EXPECT_EQ(ran.status, c.status) << ran.err;
    EXPECT_THAT(ran.err, StartsWith(c.err));
    EXPECT_EQ(ran.out, "");
    // Nothing that looks like a world is left.
    EXPECT_FALSE(fs::exists(out));
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path)) {
      EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("world.json")));
    }
  }
  // A trace cut short gives the world of its complete ticks, and says so.
  const Ran ran = run(kWorldCommand, {"--trace", cut, "--output", out});
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_THAT(ran.err, HasSubstr("twinholster_world: " + cut +
                                 ": the recording ends inside tick 5 (it has no closing line"));
  EXPECT_THAT(ran.err, HasSubstr("; its last line is cut short); the world holds its 4 complete "
                                 "ticks\n"));
  runner::Scenario world;
  std::string error;
  ASSERT_TRUE(runner::loadScenario(out, world, error)) << error;
  EXPECT_EQ(world.ticks, 4);
  EXPECT_EQ(run(kWorldCommand, {"--help"}).status, 0);
}

// The README's loop under Wine: the town recorded by twinholster-trace.asi (as tools/record
// records it), its world made, and that world played and recorded again: the same trace body,
// and the same timeline as the town's own.
TEST(WorldCommandTest, TheReadmesLoopRunsUnderWine) {
  TWINHOLSTER_NEEDS(
      fs::exists(kWindowsBuild / "twinholster_wine_player.exe") &&
          fs::exists(kWindowsBuild / "twinholster-trace.asi"),
      "the Windows build (" + kWindowsBuild.string() + "): build the windows preset first");
  // The README's commands, with the trace tools/record keeps, compressed as the recording
  // build writes it.
  const std::string readme = contentOf(fs::path(TWINHOLSTER_SOURCE_DIR) / "README.md");
  const std::size_t loop = readme.find("**A world from a trace, for a fix.**");
  ASSERT_NE(loop, std::string::npos);
  const std::string block =
      readme.substr(loop, readme.find("\n\n", readme.find("\n    ", loop)) - loop);
  EXPECT_THAT(block, HasSubstr("\n    tools/record "));
  EXPECT_THAT(block, HasSubstr("# the town's trace: build/town.trace.txt.zst\n"));
  EXPECT_THAT(block,
              HasSubstr("\n    build/native/twinholster_world --trace build/town.trace.txt.zst "
                        "--output build/town.world.json\n"));
  EXPECT_THAT(block,
              HasSubstr("\n    build/native/twinholster_runner --scenario build/town.world.json "
                        "--svg build/town.world.svg"));
  const Folder folder("wine");
  const std::string trace = folder.file("town.trace.txt.zst");
  const Ran town = run(kRunner, {"--record", trace});
  ASSERT_EQ(town.status, 0) << town.err;
  EXPECT_THAT(contentOf(trace), StartsWith("\x28\xB5\x2F\xFD"));
  const std::string worldFile = folder.file("town.world.json");
  const Ran made = run(kWorldCommand, {"--trace", trace, "--output", worldFile});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string chart = folder.file("town.world.svg");
  const Ran played = run(kRunner, {"--scenario", worldFile, "--svg", chart});
  ASSERT_EQ(played.status, 0) << played.err;
  // What the plugin did is what it did in the town, but for the names only the town gives.
  EXPECT_THAT(played.out, HasSubstr("summary: 12 ticks, 18 peds seen, 16 tracked, 12 armed, 3 "
                                    "re-armed, 4 dropped\n"));
  EXPECT_THAT(played.out,
              HasSubstr("tick  8  ped 110  armed  WEAPON_REVOLVER_LEMAT in the right holster (2)"));
  EXPECT_THAT(contentOf(chart), StartsWith("<svg "));
  const std::string again = folder.file("again.trace.txt.zst");
  const Ran recorded = run(kRunner, {"--scenario", worldFile, "--record", again});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_THAT(bodyOf(twinholster::testing::traceTextOf(again)),
              ElementsAreArray(bodyOf(twinholster::testing::traceTextOf(trace))));
  // The trace the Windows checks recorded makes the same world.
  const fs::path checked = kWindowsBuild / "town.trace";
  if (fs::exists(checked)) {
    const Ran same = run(kWorldCommand, {"--trace", checked.string()});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out.substr(same.out.find("\"ticks\"")),
              contentOf(worldFile).substr(contentOf(worldFile).find("\"ticks\"")));
  }
}

}  // namespace
}  // namespace twinholster::testing
