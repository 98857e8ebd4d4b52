// The recording layer natively between the plugin and the simulated host: a trace holds every
// call and answer of its run, hostile worlds included, in one zstd frame that decodes at its
// points; and nothing the recording meets (folders, failing writes, the cap, a writer that falls
// behind, other threads, calls no line holds) changes what the plugin asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calls/call_line.h"
#include "host/host_api.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"
#include "tests/hostile/choices.h"
#include "tests/hostile/hostile_world.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"
#include "trace/recorder.h"
#include "trace/recorder_ring.h"
#include "trace/trace_file.h"
#include "trace/trace_folder.h"
#include "trace/trace_reader.h"

namespace trace {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using twinholster::testing::bodyOf;
using twinholster::testing::contentOf;
using twinholster::testing::decompressed;
using twinholster::testing::firstLines;
using twinholster::testing::linesOf;
using twinholster::testing::traceTextOf;

using Log = std::vector<calls::KeptCall>;

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(sim::kInProcessModule);

// The trace in a file, read as its decoded text.
TraceCheck checkFile(const fs::path& file) {
  std::istringstream in(traceTextOf(file));
  return checkTrace(in);
}

// zstd's largest block of text.
constexpr std::size_t kZstdBlockText = std::size_t{128} << 10;

// Where each block of a zstd frame ends in its bytes, by the frame's own headers: the frame header
// (its descriptor byte says which fields follow), then blocks of a 3-byte header each (last
// block, type, size) and their bytes, one byte for a block of one repeated byte.
std::vector<std::size_t> zstdBlockEnds(const std::string& frame) {
  std::vector<std::size_t> ends;
  if (frame.size() < 6) return ends;
  const auto byte = [&frame](std::size_t at) { return static_cast<unsigned char>(frame[at]); };
  const unsigned descriptor = byte(4);
  const bool singleSegment = (descriptor & 0x20) != 0;
  constexpr std::size_t kDictionaryBytes[] = {0, 1, 2, 4};
  constexpr std::size_t kContentSizeBytes[] = {0, 2, 4, 8};
  std::size_t contentSize = kContentSizeBytes[descriptor >> 6];
  if (contentSize == 0 && singleSegment) contentSize = 1;
  std::size_t at = 5 + (singleSegment ? 0 : 1) + kDictionaryBytes[descriptor & 3] + contentSize;
  while (at + 3 <= frame.size()) {
    const unsigned header = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16;
    const unsigned type = (header >> 1) & 3;
    at += 3 + (type == 1 ? 1 : header >> 3);
    if (at > frame.size()) break;
    ends.push_back(at);
    if ((header & 1) != 0) break;
  }
  return ends;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    folder_ = fs::temp_directory_path() / ("trace_recording_test_" + std::to_string(::getpid()) +
                                           "_" + std::to_string(++count));
    fs::create_directories(folder_);
    setTraceFolder(folder_.string());
    setOwnModule(kModule);
    setSizeCap(kDefaultSizeCap);
    setRingRoom(kRingBytes);
    sim::resetSimulator();
    std::string error;
    ASSERT_TRUE(runner::loadScenario(TWINHOLSTER_SOURCE_DIR "/scenarios/town.json", town_, error))
        << error;
  }

  void TearDown() override {
    holdWriter(false);
    setRingRoom(kRingBytes);
    setTraceFolder(".");
    fs::remove_all(folder_);
  }

  // The traces in a folder, by name.
  static std::vector<fs::path> tracesIn(const fs::path& folder) {
    std::vector<fs::path> traces;
    if (!fs::is_directory(folder)) return traces;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      traces.push_back(entry.path());
    }
    std::sort(traces.begin(), traces.end());
    return traces;
  }
  std::vector<fs::path> traces() const { return tracesIn(folder_); }

  // Plays the town through the layer, with `during` run at the start of each tick; for more
  // ticks than its own, the town goes on as its last tick left it.
  Log playTown(std::function<void(std::int64_t)> during = {}, std::int64_t ticks = 0) {
    sim::resetSimulator();
    runner::stageScenario(town_, sim::simulator());
    Log log;
    sim::simulator().onCall = [&log](const calls::Call& call) { log.emplace_back(call); };
    if (during) {
      sim::simulator().changes = [staged = sim::simulator().changes, during](sim::World& world,
                                                                             std::int64_t tick) {
        staged(world, tick);
        during(tick);
      };
    }
    std::string error;
    EXPECT_TRUE(runner::playPlugin(ticks > 0 ? ticks : town_.ticks, error)) << error;
    EXPECT_THAT(sim::simulator().faults, IsEmpty());
    sim::simulator().onCall = nullptr;
    return log;
  }

  // The only trace in the folder, checked to be well formed and its calls a prefix of the log.
  std::string onlyTraceMatching(const Log& log) {
    const std::vector<fs::path> made = traces();
    EXPECT_THAT(made, SizeIs(1));
    if (made.size() != 1) return {};
    const TraceCheck check = checkFile(made[0]);
    EXPECT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
    const std::string text = traceTextOf(made[0]);
    const std::vector<std::string> body = bodyOf(text);
    EXPECT_LE(body.size(), log.size());
    EXPECT_THAT(body, ElementsAreArray(firstLines(linesOf(log), body.size())));
    return text;
  }

  fs::path folder_;
  runner::Scenario town_;
};

TEST_F(RecordingTest, RecordsTheTownCallForCall) {
  const Log log = playTown();
  const std::vector<fs::path> made = traces();
  ASSERT_THAT(made, SizeIs(1));
  // twinholster-trace-YYYYMMDD-HHMMSS.txt.zst
  const std::string file = made[0].filename().string();
  const std::string prefix = "twinholster-trace-";
  ASSERT_EQ(file.size(), prefix.size() + 15 + 8) << file;
  ASSERT_EQ(file.substr(0, prefix.size()), prefix);
  ASSERT_EQ(file.substr(file.size() - 8), ".txt.zst");
  const std::string stamp = file.substr(prefix.size(), 15);
  ASSERT_EQ(stamp[8], '-');
  ASSERT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char c) {
    return c == '-' || (c >= '0' && c <= '9');
  })) << file;

  const TraceCheck check = checkFile(made[0]);
  ASSERT_EQ(check.status, ReadStatus::end) << describeProblem(file, check.problem);
  EXPECT_EQ(check.header.formatVersion, kFormatVersion);
  EXPECT_EQ(check.header.pluginVersion, TWINHOLSTER_VERSION);
  // The file is named for the moment its header gives.
  std::string digits = check.header.started;
  std::erase_if(digits, [](char c) { return c == '-' || c == 'T' || c == ':'; });
  EXPECT_EQ(digits, stamp.substr(0, 8) + stamp.substr(9));
  EXPECT_TRUE(check.ending.closed);
  EXPECT_EQ(check.ending.closing.reason, EndReason::unloaded);
  EXPECT_EQ(check.ending.completeTicks, town_.ticks);
  EXPECT_FALSE(check.ending.insideTick);

  // One zstd frame, whole, its checksum checked, whose text is the trace: the log's lines, line
  // for line.
  const std::string bytes = contentOf(made[0]);
  EXPECT_EQ(bytes.substr(0, 4), "\x28\xB5\x2F\xFD");
  bool whole = false;
  const std::string text = decompressed(bytes, &whole);
  EXPECT_TRUE(whole);
  EXPECT_THAT(bodyOf(text), ElementsAreArray(linesOf(log)));
  EXPECT_THAT(text, ::testing::EndsWith("\nend unloaded\n"));
}

TEST_F(RecordingTest, RecordsEachStartOfTheScriptAsTheHostMakesIt) {
  // The host starts the script afresh at tick 5, as a game that reloads does.
  const Log log = playTown([](std::int64_t tick) {
    if (tick == 5) sim::simulator().restartScript = true;
  });
  const std::string text = onlyTraceMatching(log);
  std::vector<std::string> starts;
  for (const std::string& line : bodyOf(text)) {
    if (line.find("scriptStart()") != std::string::npos) starts.push_back(line);
  }
  EXPECT_THAT(starts, ::testing::ElementsAre("tick 1  scriptStart()", "tick 5  scriptStart()"));
  EXPECT_EQ(bodyOf(text).size(), log.size());
}

TEST_F(RecordingTest, RecordsHostileWorldsCallForCall) {
  constexpr int kWorlds = 40;
  constexpr int kTicks = 25;
  int nullNames = 0;
  int listingsAboveCapacity = 0;
  int junkHighHalves = 0;
  int keyMessages = 0;
  for (int seed = 1; seed <= kWorlds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937_64 generator(static_cast<std::uint64_t>(seed));
    twinholster::hostile::Choices choices;
    choices.generator = &generator;
    sim::resetSimulator();
    sim::Simulator& host = sim::simulator();
    Log log;
    host.onCall = [&log](const calls::Call& call) { log.emplace_back(call); };
    twinholster::hostile::stageHostileWorld(host, choices);
    std::string error;
    ASSERT_TRUE(runner::playPlugin(kTicks, error)) << error;

    const std::vector<fs::path> made = traces();
    ASSERT_THAT(made, SizeIs(1));
    const TraceCheck check = checkFile(made[0]);
    ASSERT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
    EXPECT_THAT(bodyOf(traceTextOf(made[0])), ElementsAreArray(linesOf(log)));
    for (const calls::KeptCall& kept : log) {
      const calls::Call& call = kept.call;
      nullNames += call.kind == calls::CallKind::weaponNameOf && call.result == 0;
      junkHighHalves += call.kind == calls::CallKind::isEntityDead && (call.result >> 32) != 0;
      listingsAboveCapacity += call.kind == calls::CallKind::worldGetAllPeds &&
                               static_cast<std::int32_t>(call.result) > 1024;
      keyMessages += call.kind == calls::CallKind::keyboardMessage;
    }
    fs::remove(made[0]);
  }
  // The worlds met what they are there for.
  EXPECT_GT(nullNames, 0);
  EXPECT_GT(listingsAboveCapacity, 0);
  EXPECT_GT(junkHighHalves, 0);
  EXPECT_GT(keyMessages, 0);
}

bool gives(const Log& log) {
  return std::any_of(log.begin(), log.end(), [](const calls::KeptCall& kept) {
    return kept.call.kind == calls::CallKind::giveWeaponToPed;
  });
}

TEST_F(RecordingTest, WhateverTheRecordingMeetsThePluginAsksTheSame) {
  const Log recorded = playTown();
  ASSERT_THAT(traces(), SizeIs(1));
  fs::remove(traces()[0]);
  ASSERT_TRUE(gives(recorded));

  struct Condition {
    const char* what;
    std::function<void()> before;
    std::function<void()> after;
  };
  const fs::path blocker = folder_ / "a-file";
  const Condition conditions[] = {
      {"a folder that cannot be created",
       [&] {
         std::ofstream(blocker).put('x');
         setTraceFolder((blocker / "traces").string());
       },
       [&] {
         fs::remove(blocker);
         setTraceFolder(folder_.string());
       }},
      {"a cap reached in the first tick", [] { setSizeCap(kMinSizeCap); },
       [] { setSizeCap(kDefaultSizeCap); }},
      {"writes that fail",
       [] {
         std::signal(SIGXFSZ, SIG_IGN);
         const rlimit small{2000, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [] {
         const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
         setrlimit(RLIMIT_FSIZE, &none);
         std::signal(SIGXFSZ, SIG_DFL);
       }},
  };
  for (const Condition& condition : conditions) {
    SCOPED_TRACE(condition.what);
    condition.before();
    const Log log = playTown();
    condition.after();
    EXPECT_EQ(linesOf(log), linesOf(recorded));
    for (const fs::path& file : traces()) fs::remove(file);
  }
}

// A path through a regular file cannot be created, whoever runs the test, root included.
TEST_F(RecordingTest, AFolderThatCannotBeWrittenGetsNoFileAndNoRetry) {
  const fs::path blocker = folder_ / "a-file";
  const fs::path target = blocker / "traces";
  std::ofstream(blocker).put('x');
  setTraceFolder(target.string());
  // From the third tick on the folder could be written: a layer that tried again would write.
  const Log log = playTown([&](std::int64_t tick) {
    if (tick != 3) return;
    fs::remove(blocker);
    fs::create_directories(target);
  });
  EXPECT_THAT(tracesIn(target), IsEmpty());
  EXPECT_TRUE(gives(log));

  // Each load tries once: the next one records.
  playTown();
  EXPECT_THAT(tracesIn(target), SizeIs(1));
}

// The town played long enough to fill the small caps and limits below several times over.
constexpr std::int64_t kLongTown = 400;

TEST_F(RecordingTest, ACapEndsTheRecordingWithAClosingLineAndAReplayablePrefix) {
  constexpr std::uint64_t kCap = 20000;
  setSizeCap(kCap);
  const Log log = playTown({}, kLongTown);
  const std::string text = onlyTraceMatching(log);
  ASSERT_THAT(traces(), SizeIs(1));
  // The compressed file is what the cap holds, and it ends as a zstd frame ends.
  EXPECT_LE(fs::file_size(traces()[0]), kCap);
  EXPECT_GT(fs::file_size(traces()[0]), kCap - 1000);
  bool whole = false;
  decompressed(contentOf(traces()[0]), &whole);
  EXPECT_TRUE(whole);
  EXPECT_THAT(text, ::testing::EndsWith("\nend size-cap 20000\n"));
  const TraceCheck check = checkFile(traces()[0]);
  ASSERT_EQ(check.status, ReadStatus::end);
  EXPECT_TRUE(check.ending.closed);
  EXPECT_EQ(check.ending.closing.reason, EndReason::sizeCap);
  EXPECT_EQ(check.ending.closing.sizeCap, kCap);
  EXPECT_GE(check.ending.completeTicks, 1);
  EXPECT_LT(check.ending.completeTicks, kLongTown);
}

TEST_F(RecordingTest, AFailedWriteEndsTheRecordingForGood) {
  // Past the town's first points after its load (a zstd block decodes whole or not at all, so
  // a file cut short keeps the points before the cut, not the lines).
  constexpr rlim_t kLimit = 15000;
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{kLimit, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Writes fail once the file reaches the limit, and would succeed again from tick 300 on.
  const Log log = playTown(
      [](std::int64_t tick) {
        if (tick != 300) return;
        const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &none);
      },
      kLongTown);
  const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &none);
  std::signal(SIGXFSZ, SIG_DFL);

  // What reached the file decodes, a prefix of the run, up to where the writes stopped.
  const std::string text = onlyTraceMatching(log);
  ASSERT_THAT(traces(), SizeIs(1));
  EXPECT_LE(fs::file_size(traces()[0]), kLimit);
  EXPECT_GT(bodyOf(text).size(), 100u);
  const TraceCheck check = checkFile(traces()[0]);
  ASSERT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
  EXPECT_FALSE(check.ending.closed);
  EXPECT_GE(check.ending.completeTicks, 60);
  EXPECT_LT(check.ending.completeTicks, 300);
}

// The writer held while the ring fills: the ring closes where a call finds no room, the trace
// holds every call before it and says why it ends, and the plugin plays on as if unrecorded.
TEST_F(RecordingTest, AWriterThatFallsBehindEndsTheRecordingWhereTheRoomRanOut) {
  const Log plain = playTown({}, kLongTown);
  for (const fs::path& file : traces()) fs::remove(file);
  setRingRoom(64 << 10);
  const Log log = playTown(
      [](std::int64_t tick) {
        if (tick == 2) {
          // The first tick written, so that the trace holds a tick whole.
          awaitWritten();
          holdWriter(true);
        }
        if (tick == 300) {
          EXPECT_FALSE(isRecording());
          holdWriter(false);
        }
      },
      kLongTown);
  EXPECT_EQ(linesOf(log), linesOf(plain));
  const std::string text = onlyTraceMatching(log);
  EXPECT_THAT(text, ::testing::EndsWith("\nend writer-behind\n"));
  const TraceCheck check = checkFile(traces()[0]);
  ASSERT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
  EXPECT_TRUE(check.ending.closed);
  EXPECT_EQ(check.ending.closing.reason, EndReason::writerBehind);
  EXPECT_GE(check.ending.completeTicks, 1);
  EXPECT_LT(check.ending.completeTicks, 300);
}

// Where a flush ends the frame it decodes to whole lines: after each load and unload line,
// and at most 60 ticks apart; and a file cut anywhere decodes to a prefix of the trace that
// holds everything up to the last such point before the cut.
TEST_F(RecordingTest, AFileCutAnywhereDecodesToItsLastPoint) {
  const Log log = playTown({}, kLongTown);
  ASSERT_THAT(traces(), SizeIs(1));
  const std::string bytes = contentOf(traces()[0]);
  bool whole = false;
  const std::string text = decompressed(bytes, &whole);
  ASSERT_TRUE(whole);
  ASSERT_THAT(bodyOf(text), ElementsAreArray(linesOf(log)));

  // A flush ends a block; zstd ends one before it otherwise only when the block is full, at
  // 128 KiB of text.
  std::vector<std::size_t> points;     // bytes of the file up to each point
  std::vector<std::size_t> decodedAt;  // bytes of text each decodes to
  std::size_t textBefore = 0;
  for (const std::size_t end : zstdBlockEnds(bytes)) {
    const std::string prefix = decompressed(std::string_view(bytes).substr(0, end));
    const std::size_t blockText = prefix.size() - textBefore;
    textBefore = prefix.size();
    if (blockText == kZstdBlockText) continue;
    points.push_back(end);
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << "at byte " << points.back();
    ASSERT_FALSE(prefix.empty());
    EXPECT_EQ(prefix.back(), '\n') << "at byte " << points.back();
    decodedAt.push_back(prefix.size());
  }
  ASSERT_GE(points.size(), kLongTown / 60 + 4);
  // Each registration line ends at a point.
  for (const char* line :
       {"keyboardHandlerRegister(own handler)\n", "scriptRegister(own module)\n",
        "scriptUnregister(own module)\n", "keyboardHandlerUnregister(own handler)\n"}) {
    const std::size_t end = text.find(line) + std::string_view(line).size();
    EXPECT_NE(std::find(decodedAt.begin(), decodedAt.end(), end), decodedAt.end()) << line;
  }
  // No more than 60 ticks between two points.
  for (std::size_t i = 1; i < decodedAt.size(); ++i) {
    const std::string_view between =
        std::string_view(text).substr(decodedAt[i - 1], decodedAt[i] - decodedAt[i - 1]);
    std::size_t waits = 0;
    for (std::size_t at = between.find("scriptWait("); at != std::string_view::npos;
         at = between.find("scriptWait(", at + 1)) {
      ++waits;
    }
    EXPECT_LE(waits, 60u) << "between points " << i - 1 << " and " << i;
  }
  // Cut anywhere: a prefix of the trace, at least up to the last point before the cut.
  std::mt19937_64 generator(26);
  for (int cut = 0; cut < 300; ++cut) {
    const std::size_t size = generator() % bytes.size();
    const std::string prefix = decompressed(std::string_view(bytes).substr(0, size));
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << "cut at " << size;
    std::size_t atLeast = 0;
    for (std::size_t i = 0; i < points.size() && points[i] <= size; ++i) atLeast = decodedAt[i];
    EXPECT_GE(prefix.size(), atLeast) << "cut at " << size;
  }
}

TEST_F(RecordingTest, EachLoadGetsAFileOfItsOwn) {
  const Log first = playTown();
  playTown();
  const std::vector<fs::path> made = traces();
  ASSERT_THAT(made, SizeIs(2));
  for (const fs::path& file : made) {
    EXPECT_THAT(bodyOf(traceTextOf(file)), ElementsAreArray(linesOf(first))) << file;
  }
}

// The layer's functions called as the host's loader and the script would call them.
class LayerTest : public RecordingTest {
 protected:
  void load(KeyboardHandler handler) {
    sim::asLoader(kModule, [handler] {
      scriptRegister(kModule, noScript);
      keyboardHandlerRegister(handler);
    });
  }
  void unload(KeyboardHandler handler) {
    sim::asLoader(kModule, [handler] {
      scriptUnregister(kModule);
      keyboardHandlerUnregister(handler);
    });
  }
  // The script's context, in a tick that lasts, once the host has started the script.
  static void inScript() {
    sim::Simulator& host = sim::simulator();
    host.script();
    host.context = sim::Context::script;
    host.tick = 1;
    host.lastTick = 1 << 30;
  }
  static void addPed(sim::Handle handle) {
    sim::SimPed ped;
    ped.handle = handle;
    sim::addPed(sim::simulator().world, std::move(ped));
  }
  static void isEntityDead(std::uint64_t ped) {
    nativeInit(0x7D5B1F88E7504BBA);
    nativePush64(ped);
    nativeCall();
  }
  // The calls of the only trace, read back.
  static Log readBack(const fs::path& file) {
    std::istringstream in(traceTextOf(file));
    TraceReader reader;
    Log log;
    EXPECT_EQ(openTrace(in, reader), ReadStatus::call) << reader.problem.what;
    calls::Call call;
    while (readCall(reader, call) == ReadStatus::call) log.emplace_back(call);
    EXPECT_EQ(reader.status, ReadStatus::end) << describeProblem(file.string(), reader.problem);
    return log;
  }
  static void noScript() { ++scriptsStarted; }
  static void ignoreKey(DWORD, WORD, BYTE, BOOL, BOOL, BOOL, BOOL) {}
  static inline int scriptsStarted = 0;
};

std::atomic<int> keysSeen{0};
std::vector<std::uint32_t> lastKey;

void countKey(DWORD key, WORD repeats, BYTE scanCode, BOOL a, BOOL b, BOOL c, BOOL d) {
  keysSeen.fetch_add(1);
  lastKey = {key,
             repeats,
             scanCode,
             static_cast<std::uint32_t>(a),
             static_cast<std::uint32_t>(b),
             static_cast<std::uint32_t>(c),
             static_cast<std::uint32_t>(d)};
}

TEST_F(LayerTest, RegistersItsTrampolinesWhereThePluginsScriptAndHandlerWereAndTakesThemBack) {
  load(countKey);
  sim::Simulator& host = sim::simulator();
  ASSERT_NE(host.keyHandler, nullptr);
  EXPECT_NE(host.keyHandler, &countKey);
  ASSERT_NE(host.script, nullptr);
  EXPECT_NE(host.script, &noScript);
  keysSeen = 0;
  sim::deliverKey(sim::KeyMessage{65, 2, 30, 1, -1, 0, 1});
  EXPECT_EQ(keysSeen, 1);
  EXPECT_EQ(lastKey, (std::vector<std::uint32_t>{65, 2, 30, 1, 0xFFFFFFFF, 0, 1}));
  // Each call of the script, the first or a later one, reaches the plugin's and is recorded.
  scriptsStarted = 0;
  host.script();
  host.script();
  EXPECT_EQ(scriptsStarted, 2);
  unload(countKey);
  EXPECT_EQ(host.keyHandler, nullptr);
  EXPECT_THAT(host.faults, IsEmpty());
  ASSERT_THAT(traces(), SizeIs(1));
  EXPECT_THAT(bodyOf(traceTextOf(traces()[0])),
              ::testing::ElementsAre("tick 0  scriptRegister(own module)",
                                     "tick 0  keyboardHandlerRegister(own handler)",
                                     "tick 1  keyboardMessage(65, 2, 30, 1, -1, 0, 1)",
                                     "tick 1  scriptStart()", "tick 1  scriptStart()",
                                     "tick 1  scriptUnregister(own module)",
                                     "tick 1  keyboardHandlerUnregister(own handler)"));
}

TEST_F(LayerTest, KeyboardMessagesFromAnotherThreadNeverTearALine) {
  constexpr int kMessages = 20000;
  constexpr int kNatives = 20000;
  addPed(101);
  load(countKey);
  inScript();
  keysSeen = 0;
  const sim::KeyHandler trampoline = sim::simulator().keyHandler;
  std::thread keyboard([trampoline] {
    for (int i = 0; i < kMessages; ++i) {
      trampoline(static_cast<DWORD>(i), 0xFFFF, 0xFF, INT32_MIN, INT32_MAX, -1, 1);
    }
  });
  for (int i = 0; i < kNatives; ++i) {
    isEntityDead(101);
    if (i % 100 == 99) scriptWait(0);
  }
  keyboard.join();
  sim::simulator().context = sim::Context::outside;
  unload(countKey);
  EXPECT_EQ(keysSeen, kMessages);

  ASSERT_THAT(traces(), SizeIs(1));
  int natives = 0;
  std::uint32_t nextKey = 0;
  for (const calls::KeptCall& kept : readBack(traces()[0])) {
    const calls::Call& call = kept.call;
    natives += call.kind == calls::CallKind::isEntityDead;
    if (call.kind != calls::CallKind::keyboardMessage) continue;
    ASSERT_EQ(call.words[0], nextKey);
    EXPECT_THAT(call.argumentWords(), ::testing::ElementsAre(nextKey, 0xFFFF, 0xFF, 0x80000000,
                                                             0x7FFFFFFF, 0xFFFFFFFF, 1));
    ++nextKey;
  }
  EXPECT_EQ(natives, kNatives);
  EXPECT_EQ(nextKey, static_cast<std::uint32_t>(kMessages));
  EXPECT_THAT(traceTextOf(traces()[0]), ::testing::EndsWith("\nend unloaded\n"));
}

TEST_F(LayerTest, CallsNoLineCanHoldEndTheRecordingSayingWhich) {
  static int listing[4];
  static const std::string tooLong(kMaxLineBytes / 2, '\x01');  // each byte takes four
  struct UnrecordableCase {
    const char* what;
    std::function<void()> calls;  // leave no native call pending
  };
  const UnrecordableCase cases[] = {
      {"push-outside-native-call", [] { nativePush64(1); }},
      {"native-call-outside-native-call", [] { nativeCall(); }},
      {"native-init-inside-native-call",
       [] {
         nativeInit(0x096275889B8E0EE0);
         nativeInit(0x096275889B8E0EE0);
         nativeCall();
       }},
      {"host-call-inside-native-call",
       [] {
         nativeInit(0x096275889B8E0EE0);
         worldGetAllPeds(listing, 4);
         nativeCall();
       }},
      {"too-many-arguments",
       [] {
         nativeInit(0x5E3BDDBCB83F3D84);
         for (std::size_t i = 0; i <= calls::kMostWords; ++i) nativePush64(0);
         nativeCall();
       }},
      {"long-line",
       [] {
         nativeInit(boundary::rowOf(boundary::Native::hashOfName).hash);
         nativePush64(reinterpret_cast<std::uintptr_t>(tooLong.c_str()));
         nativeCall();
       }},
  };
  for (const UnrecordableCase& c : cases) {
    SCOPED_TRACE(c.what);
    sim::resetSimulator();
    addPed(101);
    load(ignoreKey);
    inScript();
    isEntityDead(101);
    c.calls();
    EXPECT_FALSE(isRecording());
    isEntityDead(101);
    sim::simulator().context = sim::Context::outside;
    unload(ignoreKey);

    ASSERT_THAT(traces(), SizeIs(1));
    const std::string content = traceTextOf(traces()[0]);
    EXPECT_THAT(content, ::testing::EndsWith("tick 1  isEntityDead(101) -> 0\nend unrecordable " +
                                             std::string(c.what) + "\n"));
    EXPECT_EQ(checkFile(traces()[0]).status, ReadStatus::end);
    fs::remove(traces()[0]);
  }
}

// A game that stops in the middle of a tick, long after its last point: within a second of play
// the file on the disk decodes to the calls made since, with no scriptWait and no unload to
// flush them. (The wait is the test's, polling for what the writer does on its own.)
TEST_F(LayerTest, WhatWaitsReachesTheDiskWithinASecond) {
  addPed(101);
  load(ignoreKey);
  inScript();
  isEntityDead(101);
  isEntityDead(101);
  ASSERT_THAT(traces(), SizeIs(1));
  const fs::path file = traces()[0];
  std::vector<std::string> body;
  for (int waited = 0; waited < 500 && body.size() < 5; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    body = bodyOf(decompressed(contentOf(file)));
  }
  EXPECT_THAT(body, ::testing::ElementsAre(
                        "tick 0  scriptRegister(own module)",
                        "tick 0  keyboardHandlerRegister(own handler)", "tick 1  scriptStart()",
                        "tick 1  isEntityDead(101) -> 0", "tick 1  isEntityDead(101) -> 0"));
  sim::simulator().context = sim::Context::outside;
  unload(ignoreKey);
}

TEST_F(LayerTest, KeepsLongNamesWhole) {
  std::string name;
  for (int i = 0; name.size() < 200000; ++i) name.push_back(static_cast<char>(1 + i % 255));
  const std::uint32_t hash = sim::addWeapon(sim::simulator().world, name);
  load(ignoreKey);
  inScript();
  nativeInit(boundary::rowOf(boundary::Native::weaponNameOf).hash);
  nativePush64(hash);
  const char* handedOut = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(*nativeCall()));
  const std::string copy = handedOut;
  nativeInit(boundary::rowOf(boundary::Native::hashOfName).hash);
  nativePush64(reinterpret_cast<std::uintptr_t>(copy.c_str()));
  nativeCall();
  sim::simulator().context = sim::Context::outside;
  unload(ignoreKey);

  ASSERT_THAT(traces(), SizeIs(1));
  const Log log = readBack(traces()[0]);
  ASSERT_THAT(log, SizeIs(7));
  EXPECT_EQ(log[3].text, name);
  EXPECT_EQ(log[4].text, name);
}

}  // namespace
}  // namespace trace
