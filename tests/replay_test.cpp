// Replays held against the live runs they were recorded from: the town recorded by
// twinholster-trace.asi under Wine, and the town and hostile worlds recorded by the recording
// layer's native build (record_for_replay). A replay must make the live run's calls and get its
// answers, stop where a trace was cut or capped, and name the tick and call where an edited
// answer sends the plugin elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/play.h"
#include "runner/report.h"
#include "sim/call_wire.h"
#include "trace/trace_reader.h"

namespace twinholster::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using Calls = std::vector<sim::LoggedCall>;

const fs::path kRecorded = TWINHOLSTER_RECORDED_RUNS;
const fs::path kWineTown = fs::path(TWINHOLSTER_WINDOWS_BUILD_DIR) / "town.trace";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Calls liveCalls(const fs::path& file) {
  const std::string bytes = contentOf(file);
  Calls calls;
  sim::DecodedFrame frame;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t used = 0;
    if (sim::decodeFrame(std::string_view(bytes).substr(at), used, frame) != sim::Decoding::frame) {
      ADD_FAILURE() << file << ": not the frames of a run";
      break;
    }
    calls.push_back(frame.call);
    at += used;
  }
  return calls;
}

struct Replayed {
  trace::TraceCheck check;
  runner::PlayOutcome outcome;
  Calls calls;
};

Replayed replay(const std::string& text) {
  Replayed r;
  std::istringstream checked(text);
  r.check = trace::checkTrace(checked);
  EXPECT_NE(r.check.status, trace::ReadStatus::malformed) << r.check.problem.what;
  std::istringstream played(text);
  r.outcome = runner::replayHere(played, r.check.ending.completeTicks,
                                 [&r](const sim::LoggedCall& call) { r.calls.push_back(call); });
  EXPECT_TRUE(r.outcome.played) << r.outcome.error;
  EXPECT_THAT(r.outcome.faults, IsEmpty());
  return r;
}

// A listing as the plugin reads it, from the front of its own array as many as the count says,
// which is what a trace holds; what the host wrote beyond that, or knew of beyond the capacity,
// no trace can hold.
Calls asRead(Calls calls) {
  std::array<sim::Handle, 1024> buffer{};
  for (sim::LoggedCall& call : calls) {
    if (call.call != sim::Call::worldGetAllPeds) continue;
    std::copy_n(call.listed.begin(), std::min(call.listed.size(), buffer.size()), buffer.begin());
    const auto count = std::clamp(static_cast<std::int32_t>(call.result), 0, 1024);
    call.listed.assign(buffer.begin(), buffer.begin() + count);
    call.beyondCapacity.clear();
  }
  return calls;
}

// The calls up to the end of that tick, the load included.
Calls throughTick(const Calls& calls, int tick) {
  Calls out;
  for (const sim::LoggedCall& call : calls) {
    if (call.tick > tick || (call.tick == tick && call.call == sim::Call::scriptUnregister)) break;
    out.push_back(call);
    if (call.tick == tick && call.call == sim::Call::scriptWait) break;
  }
  return out;
}

std::vector<std::string> timelineOf(const Calls& calls, int ticks) {
  const runner::Scenario nothingNamed;
  std::vector<std::string> lines;
  runner::Report report;
  runner::startReport(report, nothingNamed, ticks, [&lines](const runner::TimelineLine& line) {
    lines.push_back(std::to_string(line.tick) + " " + line.subject + " " + line.what);
  });
  for (const sim::LoggedCall& call : calls) runner::reportCall(report, call);
  runner::finishReport(report);
  return lines;
}

TEST(ReplayTest, TheTownRecordedUnderWineReplaysToItsLiveRun) {
  if (!fs::exists(kWineTown)) GTEST_SKIP() << "no trace recorded under Wine yet: " << kWineTown;
  const Replayed replayed = replay(contentOf(kWineTown));
  const Calls live = liveCalls(kRecorded / "town.calls");
  EXPECT_TRUE(replayed.outcome.departure.empty()) << replayed.outcome.departure;
  EXPECT_TRUE(asRead(replayed.calls) == asRead(live));
  EXPECT_EQ(timelineOf(replayed.calls, 12), timelineOf(live, 12));
}

TEST(ReplayTest, RecordedRunsReplayToTheirLiveRunsHostileWorldsIncluded) {
  std::vector<std::string> runs = {"town"};
  for (int seed = 1; seed <= 20; ++seed) runs.push_back("hostile-" + std::to_string(seed));
  for (const std::string& name : runs) {
    SCOPED_TRACE(name);
    const Replayed replayed = replay(contentOf(kRecorded / (name + ".trace")));
    EXPECT_TRUE(replayed.outcome.departure.empty()) << replayed.outcome.departure;
    const Calls live = liveCalls(kRecorded / (name + ".calls"));
    EXPECT_TRUE(asRead(replayed.calls) == asRead(live));
  }
}

// A trace that stops inside a tick replays its complete ticks, as the live run played them.
TEST(ReplayTest, ATraceCutOrCappedInsideATickReplaysUpToIt) {
  const Calls live = liveCalls(kRecorded / "town.calls");
  const std::string whole = contentOf(kRecorded / "town.trace");
  // Cut after the third line of tick 5's visits: inside the tick, and a line cut short too.
  std::size_t at = 0;
  for (int waits = 0; waits < 4; ++waits) at = whole.find("scriptWait", at) + 1;
  at = whole.find("native d42bd6eb2e0f1677", at);
  const std::string cut = whole.substr(0, at + 10);

  const std::string capped = contentOf(kRecorded / "town-capped.trace");
  for (const std::string& text : {cut, capped}) {
    const Replayed replayed = replay(text);
    EXPECT_TRUE(replayed.check.ending.insideTick);
    const int ticks = replayed.check.ending.completeTicks;
    EXPECT_GE(ticks, 1);
    EXPECT_LT(ticks, 12);
    EXPECT_TRUE(replayed.outcome.departure.empty()) << replayed.outcome.departure;
    EXPECT_TRUE(throughTick(replayed.calls, ticks) == throughTick(live, ticks)) << ticks;
  }
  EXPECT_NE(capped.find("\nend size-cap "), std::string::npos);
  EXPECT_EQ(cut.find("\nend "), std::string::npos);
}

// Ped 101 (0x65) said to be dead at its visit in tick 2: the plugin drops it and goes on to ped
// 102, where the trace has 101's existence check.
TEST(ReplayTest, AnEditedAnswerIsReportedAtTheTickAndCallWhereThePluginDeparts) {
  const std::string whole = contentOf(kRecorded / "town.trace");
  std::istringstream lines(whole);
  std::string edited;
  int waits = 0;
  int calls = 0;
  int departsAt = 0;
  bool visitSeen = false;
  for (std::string line; std::getline(lines, line);) {
    if (waits == 1 && line.rfind("keyboardMessage", 0) != 0) ++calls;
    // The second isEntityDead of 101 in the tick is its visit's; the first, discovery's.
    if (waits == 1 && line == "native 7d5b1f88e7504bba 65 -> 0") {
      if (visitSeen) {
        line = "native 7d5b1f88e7504bba 65 -> 1";
        departsAt = calls + 1;
      }
      visitSeen = true;
    }
    if (line.rfind("scriptWait", 0) == 0) ++waits;
    edited += line + "\n";
  }
  ASSERT_GT(departsAt, 0);
  const Replayed replayed = replay(edited);
  EXPECT_EQ(replayed.outcome.departure,
            "the plugin departs from the trace at tick 2, call " + std::to_string(departsAt) +
                ": recorded native d42bd6eb2e0f1677 65, asked native 7d5b1f88e7504bba 66");
  // Nothing after the departure is shown: the game never answered it. The last call shown is
  // the edited one.
  EXPECT_EQ(sim::describeCall(replayed.calls.back()), "isEntityDead(101)");
  EXPECT_EQ(replayed.calls.back().tick, 2);
  EXPECT_EQ(replayed.calls.back().result, 1u);
}

}  // namespace
}  // namespace twinholster::testing
