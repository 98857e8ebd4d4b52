// Replays held against the live runs they were recorded from: the town recorded by
// twinholster-trace.asi under Wine, and the town (whole, capped, with the script started afresh)
// and hostile worlds recorded by the recording layer's native build (record_for_replay). A replay
// makes the live run's calls and gets its answers, line for line; stops where a trace was cut or
// capped; names the line, the tick and the call where an edited answer sends the plugin
// elsewhere; and refuses a trace found malformed only as it plays.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calls/call_line.h"
#include "calls/departure.h"
#include "host/host_api.h"
#include "replay/replay_host.h"
#include "runner/play.h"
#include "sim/simulator.h"
#include "tests/support/needs.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "trace/trace_reader.h"

namespace twinholster::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

const fs::path kRecorded = TWINHOLSTER_RECORDED_RUNS;
const fs::path kWineTown = fs::path(TWINHOLSTER_WINDOWS_BUILD_DIR) / "town.trace";

Lines linesIn(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What only the simulated host knows (the peds beyond a full listing), which no trace holds.
Lines asATraceHoldsThem(Lines lines) {
  for (std::string& line : lines) {
    if (const std::size_t at = line.find(" beyond ["); at != std::string::npos) line.resize(at);
  }
  return lines;
}

struct Replayed {
  trace::TraceCheck check;
  runner::PlayOutcome outcome;
  Lines lines;  // the replay's log
};

Replayed replay(const std::string& text, bool checked = true) {
  Replayed r;
  std::istringstream first(text);
  r.check = trace::checkTrace(first);
  if (checked) {
    EXPECT_NE(r.check.status, trace::ReadStatus::malformed) << r.check.problem.what;
  }
  std::istringstream played(text);
  r.outcome = runner::replayHere(
      played, r.check.ending.completeTicks,
      [&r](const calls::Call& call) { r.lines.push_back(calls::formatLine(call)); });
  EXPECT_TRUE(r.outcome.played) << r.outcome.error;
  EXPECT_THAT(r.outcome.faults, IsEmpty());
  return r;
}

TEST(ReplayTest, TheTownRecordedUnderWineReplaysToItsLiveRun) {
  TWINHOLSTER_NEEDS(fs::exists(kWineTown), "the town recorded under Wine (" + kWineTown.string() +
                                               "): build and test the windows preset first");
  const std::string trace = contentOf(kWineTown);
  const Replayed replayed = replay(trace);
  EXPECT_FALSE(replayed.outcome.departure) << calls::describeDeparture(replayed.outcome.departure);
  EXPECT_THAT(replayed.lines, ElementsAreArray(bodyOf(trace)));
  EXPECT_THAT(replayed.lines, ElementsAreArray(linesIn(contentOf(kRecorded / "town.log"))));
}

TEST(ReplayTest, RecordedRunsReplayToTheirLiveRunsLineForLine) {
  std::vector<std::string> runs = {"town", "town-restarted"};
  for (int seed = 1; seed <= 20; ++seed) runs.push_back("hostile-" + std::to_string(seed));
  for (const std::string& name : runs) {
    SCOPED_TRACE(name);
    const std::string trace = contentOf(kRecorded / (name + ".trace"));
    const Replayed replayed = replay(trace);
    EXPECT_FALSE(replayed.outcome.departure)
        << calls::describeDeparture(replayed.outcome.departure);
    EXPECT_THAT(replayed.lines, ElementsAreArray(bodyOf(trace)));
    EXPECT_THAT(
        asATraceHoldsThem(replayed.lines),
        ElementsAreArray(asATraceHoldsThem(linesIn(contentOf(kRecorded / (name + ".log"))))));
  }
}

TEST(ReplayTest, AStartOfTheScriptInTheTraceStartsItAfresh) {
  const Replayed replayed = replay(contentOf(kRecorded / "town-restarted.trace"));
  Lines starts;
  for (const std::string& line : replayed.lines) {
    if (line.find("scriptStart()") != std::string::npos) starts.push_back(line);
  }
  EXPECT_THAT(starts, ::testing::ElementsAre("tick 1  scriptStart()", "tick 5  scriptStart()"));
  // The fresh plugin knows no ped: at tick 5 it tracks them again, so the calls differ from the
  // town's own tick 5, and the replay follows the trace, not the town.
  EXPECT_NE(replayed.lines, linesIn(contentOf(kRecorded / "town.log")));
}

// The lines of a trace up to and including the first that holds `text`.
std::string upTo(const std::string& trace, const std::string& text, std::size_t extra = 0) {
  const std::size_t at = trace.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return trace.substr(0, trace.find('\n', at) + 1 + extra);
}

// A trace that stops inside a tick, or just after the host started the script afresh, replays its
// complete ticks, as the live run played them.
TEST(ReplayTest, ATraceCutOrCappedInsideATickReplaysUpToIt) {
  const std::string town = contentOf(kRecorded / "town.trace");
  const std::string restarted = contentOf(kRecorded / "town-restarted.trace");
  const struct {
    const char* what;
    std::string text;
    std::int64_t ticks;
  } cases[] = {
      {"cut inside tick 5, a line cut short too", upTo(town, "tick 5  doesEntityExist(101)", 10),
       4},
      {"capped", contentOf(kRecorded / "town-capped.trace"), -1},
      {"cut right after a fresh start", upTo(restarted, "tick 5  scriptStart()"), 4},
  };
  const Lines live = linesIn(contentOf(kRecorded / "town.log"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed replayed = replay(c.text);
    EXPECT_TRUE(replayed.check.ending.insideTick);
    const std::int64_t ticks = replayed.check.ending.completeTicks;
    if (c.ticks >= 0) {
      EXPECT_EQ(ticks, c.ticks);
    }
    EXPECT_GE(ticks, 1);
    EXPECT_LT(ticks, 12);
    EXPECT_FALSE(replayed.outcome.departure)
        << calls::describeDeparture(replayed.outcome.departure);
    // Everything through the last complete tick's scriptWait, as the live run had it.
    const std::string lastWait = "tick " + std::to_string(ticks) + "  scriptWait(0)";
    const auto end = std::find(live.begin(), live.end(), lastWait);
    ASSERT_NE(end, live.end());
    // ... and nothing after it: no unload the trace does not hold.
    EXPECT_THAT(replayed.lines, ElementsAreArray(Lines(live.begin(), end + 1)));
  }
}

// A recording that ends before the game unloaded the plugin (cut anywhere, plain or compressed;
// capped; its writer behind; cut inside its unload) replays to its last complete tick, and its
// log is the trace's body to there: nothing the game did not do, no unload it never made.
TEST(ReplayTest, ARecordingThatEndsEarlyShowsNothingTheGameDidNotDo) {
  const std::string town = contentOf(kRecorded / "town.trace");
  const std::string tickFour = upTo(town, "tick 4  scriptWait(0)");
  const std::string lastWait = upTo(town, "tick 12  scriptWait(0)");
  const struct {
    const char* what;
    std::string text;
    std::int64_t ticks;
    std::string shownThrough;  // the last line the log shows
  } cases[] = {
      {"cut between ticks", tickFour, 4, "tick 4  scriptWait(0)"},
      {"cut inside a tick, its last line whole", upTo(town, "tick 5  doesEntityExist(101)"), 4,
       "tick 4  scriptWait(0)"},
      {"cut after keys of a tick never played",
       tickFour + "tick 5  keyboardMessage(72, 1, 0, 0, 0, 0, 0)\n", 4, "tick 4  scriptWait(0)"},
      {"its writer behind", upTo(town, "tick 5  doesEntityExist(101)") + "end writer-behind\n", 4,
       "tick 4  scriptWait(0)"},
      {"capped", contentOf(kRecorded / "town-capped.trace"), -1, ""},
      {"cut inside its unload", upTo(town, "tick 13  scriptUnregister(own module)"), 12,
       "tick 13  scriptUnregister(own module)"},
      {"after its last tick, never unloaded", lastWait, 12, "tick 12  scriptWait(0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Replayed replayed = replay(c.text);
    const std::int64_t ticks = replayed.check.ending.completeTicks;
    if (c.ticks >= 0) {
      EXPECT_EQ(ticks, c.ticks);
    }
    EXPECT_FALSE(replayed.outcome.departure)
        << calls::describeDeparture(replayed.outcome.departure);
    const Lines body = bodyOf(c.text);
    const std::string through = c.shownThrough.empty()
                                    ? "tick " + std::to_string(ticks) + "  scriptWait(0)"
                                    : c.shownThrough;
    const auto end = std::find(body.begin(), body.end(), through);
    ASSERT_NE(end, body.end()) << through;
    EXPECT_THAT(replayed.lines, ElementsAreArray(Lines(body.begin(), end + 1)));
  }
}

// The same of a compressed recording cut at bytes all through it and at random ones: whatever it
// decodes to, the replay shows its body to its last complete tick and nothing more. The town as
// the recording wrote it (a zstd frame), and its text as a gzip stream flushed at every tick.
TEST(ReplayTest, ACompressedRecordingCutAnywhereReplaysItsCompleteTicks) {
  const std::string town = contentOf(kRecorded / "town.trace");
  const struct {
    const char* what;
    std::string packed;
  } recordings[] = {
      {"as recorded", contentOf(kRecorded / "town.trace.zst")},
      {"as gzip", gzipSyncedAt(town, "scriptWait(")},
  };
  std::mt19937_64 generator(26);
  for (const auto& recording : recordings) {
    SCOPED_TRACE(recording.what);
    const std::string& packed = recording.packed;
    ASSERT_GT(packed.size(), 7u);
    std::vector<std::size_t> cuts;
    for (std::size_t cut = packed.size() / 7; cut < packed.size(); cut += packed.size() / 7) {
      cuts.push_back(cut);
    }
    // Past the load's lines, which a trace that replays must hold.
    const std::size_t first = packed.size() / 7;
    for (int i = 0; i < 20; ++i) cuts.push_back(first + generator() % (packed.size() - first));
    for (const std::size_t cut : cuts) {
      SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(packed.size()));
      const std::string bytes = packed.substr(0, cut);
      const Replayed replayed = replay(bytes);
      EXPECT_TRUE(replayed.check.ending.streamCut);
      EXPECT_FALSE(replayed.outcome.departure)
          << calls::describeDeparture(replayed.outcome.departure);
      // Cut in its checksum or trailer, its text is whole.
      if (replayed.check.ending.closed) {
        EXPECT_THAT(replayed.lines, ElementsAreArray(bodyOf(town)));
        continue;
      }
      // The lines of the ticks it holds whole (of the load alone when it holds none).
      const std::string lastTick = std::to_string(replayed.check.ending.completeTicks);
      Lines through;
      for (const std::string& line : bodyOf(town)) {
        const std::string tick = line.substr(5, line.find("  ") - 5);
        if (tick.size() > lastTick.size() || (tick.size() == lastTick.size() && tick > lastTick)) {
          break;
        }
        through.push_back(line);
      }
      // And the unload after them, as far as it holds it: the calls the game made.
      const Lines held = bodyOf(decompressed(bytes));
      for (std::size_t i = through.size();
           i < held.size() && held[i].find("Unregister(") != std::string::npos; ++i) {
        through.push_back(held[i]);
      }
      EXPECT_THAT(replayed.lines, ElementsAreArray(through));
    }
    // Whole, it is the town's own.
    EXPECT_THAT(replay(packed).lines, ElementsAreArray(bodyOf(town)));
  }
}

// Ped 101 said to be dead at its visit in tick 2: the plugin drops it and goes on to ped 102,
// where the trace has 101's existence check.
TEST(ReplayTest, AnEditedAnswerIsReportedAtTheLineAndTickWhereThePluginDeparts) {
  Lines lines = linesIn(contentOf(kRecorded / "town.trace"));
  std::size_t edited = 0;
  bool discoverySeen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "tick 2  isEntityDead(101) -> 0") continue;
    // The first is discovery's question, the second the visit's.
    if (discoverySeen) {
      lines[i] = "tick 2  isEntityDead(101) -> 1";
      edited = i;
      break;
    }
    discoverySeen = true;
  }
  ASSERT_GT(edited, 0u);
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const Replayed replayed = replay(text);
  // The line after the edited one, counted from 1 with the header.
  EXPECT_EQ(calls::describeDeparture(replayed.outcome.departure),
            "the plugin departs from the trace at line " + std::to_string(edited + 2) +
                " (tick 2): recorded doesEntityExist(101), asked isEntityDead(102)");
  EXPECT_EQ(replayed.outcome.departure.tick, 2);
  // Nothing after the departure is shown: the game never answered it. The last call shown is
  // the edited one.
  EXPECT_EQ(replayed.lines.back(), "tick 2  isEntityDead(101) -> 1");
}

// A departure ends the replay where it is found, while the plugin loads as in a tick: no tick
// is played after it.
TEST(ReplayTest, ADepartureWhileLoadingEndsTheReplayBeforeAnyTick) {
  const std::string town = contentOf(kRecorded / "town.trace");
  const std::string handler = "tick 0  keyboardHandlerRegister(own handler)\n";
  const std::size_t at = town.find(handler);
  ASSERT_NE(at, std::string::npos);
  const std::string text = town.substr(0, at) + "tick 0  keyboardHandlerRegister(other handler)\n" +
                           town.substr(at + handler.size());
  const Replayed replayed = replay(text);
  EXPECT_EQ(calls::describeDeparture(replayed.outcome.departure),
            "the plugin departs from the trace at line 3 (tick 0): recorded "
            "keyboardHandlerRegister(other handler), asked keyboardHandlerRegister(own handler)");
  EXPECT_EQ(replayed.outcome.departure.tick, 0);
  EXPECT_EQ(sim::simulator().tick, 0);
  EXPECT_THAT(replayed.lines, ::testing::ElementsAre("tick 0  scriptRegister(own module)"));
}

// A game that unloaded the plugin before its first tick: the replay plays no tick and unloads
// with the load, as the recording counts it.
TEST(ReplayTest, ATraceOfNoTickReplaysItsLoadAndUnload) {
  const std::string text =
      "twinholster-trace 2 plugin 1.1.0 started 2026-12-19T00:54:09\n"
      "tick 0  scriptRegister(own module)\n"
      "tick 0  keyboardHandlerRegister(own handler)\n"
      "tick 0  scriptUnregister(own module)\n"
      "tick 0  keyboardHandlerUnregister(own handler)\n"
      "end unloaded\n";
  const Replayed replayed = replay(text);
  EXPECT_EQ(replayed.check.ending.completeTicks, 0);
  EXPECT_FALSE(replayed.outcome.departure) << calls::describeDeparture(replayed.outcome.departure);
  EXPECT_THAT(replayed.lines, ElementsAreArray(bodyOf(text)));
}

// The host checks the out-values' pointers whoever answers: a null one, or two closer than the
// 64 bits the game writes through each, is a fault in a replay as in a live run, and the replay
// still holds the call against the trace.
TEST(ReplayTest, OutValuesTheGameCannotWriteAreAHostFaultAsInALiveRun) {
  std::array<std::uint64_t, 4> values{};
  const auto at = [&values](std::size_t i, std::uintptr_t bytes = 0) -> std::uint64_t {
    return reinterpret_cast<std::uintptr_t>(&values[i]) + bytes;
  };
  const struct {
    const char* what;
    std::array<std::uint64_t, 4> outs;
    const char* fault;
  } cases[] = {
      {"a null out-value", {at(0), 0, at(2), at(3)}, "tick 1: pedComponentAt out-value 2 is null"},
      {"out-values 4 bytes apart",
       {at(0), at(0, 4), at(2), at(3)},
       "tick 1: pedComponentAt out-values 1 and 2 overlap as 64-bit values"},
  };
  const auto ask = [](const std::array<std::uint64_t, 4>& outs) {
    sim::simulator().context = sim::Context::script;
    nativeInit(boundary::rowOf(boundary::Native::pedComponentAt).hash);
    for (const std::uint64_t word : {std::uint64_t{101}, std::uint64_t{0}}) nativePush64(word);
    for (const std::uint64_t word : outs) nativePush64(word);
    nativeCall();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::resetSimulator();
    std::string line;
    sim::simulator().onCall = [&line](const calls::Call& call) { line = calls::formatLine(call); };
    sim::simulator().tick = 1;
    ask(c.outs);
    EXPECT_THAT(sim::simulator().faults, ::testing::ElementsAre(c.fault));

    sim::resetSimulator();
    std::istringstream trace(
        "twinholster-trace 2 plugin 1.1.0 started 2026-12-19T00:54:09\n"
        "tick 1  scriptStart()\n" +
        line + "\n");
    replay::Replay replay;
    ASSERT_TRUE(replay::startReplay(replay, trace, sim::simulator()));
    sim::simulator().tick = 1;
    sim::noteScriptStart();
    ask(c.outs);
    EXPECT_THAT(sim::simulator().faults, ::testing::ElementsAre(c.fault));
    EXPECT_FALSE(replay.departure) << calls::describeDeparture(replay.departure);
    EXPECT_FALSE(replay.haveNext);
    sim::simulator().answers = sim::Answers{};
  }
}

// A trace that stops while the plugin loads ends there, as one cut inside a tick does; a plugin
// played past a trace's end is told where the trace ends.
TEST(ReplayTest, WhatThePluginAsksPastTheTraceIsTheTracesEnd) {
  const std::string town = contentOf(kRecorded / "town.trace");
  const std::string cutInLoad = upTo(town, "tick 0  scriptRegister(own module)");
  const Replayed loading = replay(cutInLoad);
  EXPECT_EQ(loading.check.ending.completeTicks, 0);
  EXPECT_FALSE(loading.outcome.departure) << calls::describeDeparture(loading.outcome.departure);
  // The rest of the load and the unload were never recorded, so they are not shown.
  EXPECT_THAT(loading.lines, ::testing::ElementsAre("tick 0  scriptRegister(own module)"));

  const std::string twoTicks = upTo(town, "tick 2  scriptWait(0)");
  std::istringstream played(twoTicks);
  const runner::PlayOutcome outcome = runner::replayHere(played, 3, [](const calls::Call&) {});
  const auto lines = static_cast<std::int64_t>(linesIn(twoTicks).size());
  EXPECT_EQ(calls::describeDeparture(outcome.departure),
            "the trace ends at line " + std::to_string(lines) +
                " while the plugin asks worldGetAllPeds(1024) (tick 3)");
  EXPECT_EQ(outcome.departure.tick, 3);
}

// A trace damaged past the point the check read (here: not checked at all) is refused at its
// line when the replay reaches it, never taken for the plugin departing.
TEST(ReplayTest, ADamagedLineMetWhilePlayingIsMalformedAtItsLine) {
  Lines lines = linesIn(contentOf(kRecorded / "town.trace"));
  const auto damaged = std::find(lines.begin(), lines.end(), "tick 3  playerPed() -> 100");
  ASSERT_NE(damaged, lines.end());
  *damaged = "tick 3  playerPed() -> one hundred";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::istringstream played(text);
  const runner::PlayOutcome outcome = runner::replayHere(played, 12, [](const calls::Call&) {});
  EXPECT_TRUE(outcome.malformed);
  EXPECT_EQ(outcome.problem.line, damaged - lines.begin() + 1);
  EXPECT_THAT(outcome.problem.what, ::testing::HasSubstr("the answer 'one' is not a number"));
  EXPECT_FALSE(outcome.departure) << calls::describeDeparture(outcome.departure);
}

}  // namespace
}  // namespace twinholster::testing
