// The recording layer natively between the plugin and the simulated host: a trace holds every
// call and answer of its run, hostile worlds included, and nothing the recording meets (folders,
// failing writes, the cap, other threads, calls no line holds) changes what the plugin asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "host/host_api.h"
#include "runner/player.h"
#include "runner/scenario.h"
#include "sim/call_log.h"
#include "sim/inprocess.h"
#include "sim/simulator.h"
#include "tests/hostile/choices.h"
#include "tests/hostile/hostile_world.h"
#include "tests/support/trace_against_log.h"
#include "trace/recorder.h"
#include "trace/trace_folder.h"
#include "trace/trace_format.h"
#include "trace/trace_reader.h"

namespace trace {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

const HINSTANCE kModule = reinterpret_cast<HINSTANCE>(0x180000000ULL);

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TraceCheck checkFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return checkTrace(in);
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int count = 0;
    folder_ = fs::temp_directory_path() / ("trace_recording_test_" + std::to_string(::getpid()) +
                                           "_" + std::to_string(++count));
    fs::create_directories(folder_);
    setTraceFolder(folder_.string());
    setSizeCap(kDefaultSizeCap);
    sim::resetSimulator();
    std::string error;
    ASSERT_TRUE(runner::loadScenario(TWINHOLSTER_SOURCE_DIR "/scenarios/town.json", town_, error))
        << error;
  }

  void TearDown() override {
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

  // Plays the town through the layer, with `during` run at the start of each tick.
  std::vector<sim::LoggedCall> playTown(std::function<void(int)> during = {}) {
    sim::resetSimulator();
    runner::stageScenario(town_, sim::simulator());
    std::vector<sim::LoggedCall> log;
    sim::simulator().onCall = [&log](const sim::LoggedCall& call) { log.push_back(call); };
    if (during) {
      sim::simulator().changes = [staged = sim::simulator().changes, during](sim::World& world,
                                                                             int tick) {
        staged(world, tick);
        during(tick);
      };
    }
    std::string error;
    EXPECT_TRUE(runner::playPlugin(town_.ticks, error)) << error;
    EXPECT_THAT(sim::simulator().faults, IsEmpty());
    sim::simulator().onCall = nullptr;
    return log;
  }

  // The records of the only trace in the folder, checked to be a well-formed prefix of the log.
  std::vector<Record> onlyTraceMatching(const std::vector<sim::LoggedCall>& log) {
    const std::vector<fs::path> made = traces();
    EXPECT_THAT(made, SizeIs(1));
    if (made.size() != 1) return {};
    std::string error;
    std::vector<Record> records = trace_testing::readTraceFile(made[0].string(), error);
    EXPECT_THAT(error, IsEmpty());
    std::size_t calls = records.size();
    if (calls > 0 && std::holds_alternative<Closing>(records.back().entry)) --calls;
    EXPECT_LE(calls, log.size());
    const std::vector<sim::LoggedCall> prefix(
        log.begin(), log.begin() + static_cast<std::ptrdiff_t>(std::min(calls, log.size())));
    EXPECT_EQ(trace_testing::firstDifference(records, prefix), "");
    return records;
  }

  fs::path folder_;
  runner::Scenario town_;
};

TEST_F(RecordingTest, RecordsTheTownCallForCall) {
  const std::vector<sim::LoggedCall> log = playTown();
  const std::vector<fs::path> made = traces();
  ASSERT_THAT(made, SizeIs(1));
  // twinholster-trace-YYYYMMDD-HHMMSS.txt
  const std::string file = made[0].filename().string();
  const std::string prefix = "twinholster-trace-";
  ASSERT_EQ(file.size(), prefix.size() + 15 + 4) << file;
  ASSERT_EQ(file.substr(0, prefix.size()), prefix);
  ASSERT_EQ(file.substr(file.size() - 4), ".txt");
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

  std::string error;
  const std::vector<Record> records = trace_testing::readTraceFile(made[0].string(), error);
  ASSERT_THAT(error, IsEmpty());
  EXPECT_EQ(trace_testing::firstDifference(records, log), "");

  // The layer writes each line exactly as the reader's records are written back.
  std::istringstream lines(contentOf(made[0]));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line, formatHeader(check.header));
  for (const Record& record : records) {
    std::getline(lines, line);
    EXPECT_EQ(line, formatEntry(record.entry));
  }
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
    std::vector<sim::LoggedCall> log;
    host.onCall = [&log](const sim::LoggedCall& call) { log.push_back(call); };
    twinholster::hostile::buildHostileWorld(host, choices);
    host.changes = [&choices](sim::World&, int) {
      sim::Simulator& changed = sim::simulator();
      twinholster::hostile::changeHostileWorld(changed, choices);
      for (std::uint32_t i = choices.below(3); i > 0; --i) {
        static constexpr std::uint32_t kKeys[] = {0, 65, 254, 255, 0xFFFFFFFF};
        sim::deliverKey(sim::KeyMessage{
            kKeys[choices.below(5)], static_cast<std::uint16_t>(choices.below(0x10000)), 0xFF, -1,
            static_cast<std::int32_t>(choices.below(1000)), INT32_MIN, INT32_MAX});
      }
    };
    std::string error;
    ASSERT_TRUE(runner::playPlugin(kTicks, error)) << error;

    const std::vector<fs::path> made = traces();
    ASSERT_THAT(made, SizeIs(1));
    const std::vector<Record> records = trace_testing::readTraceFile(made[0].string(), error);
    ASSERT_THAT(error, IsEmpty());
    EXPECT_EQ(trace_testing::firstDifference(records, log), "");
    for (const Record& record : records) {
      if (const auto* native = std::get_if<NativeCall>(&record.entry)) {
        nullNames += native->answer == AnswerKind::nullText;
        junkHighHalves += native->answer == AnswerKind::slot && (native->slot >> 32) != 0;
      } else if (const auto* listing = std::get_if<PedListing>(&record.entry)) {
        listingsAboveCapacity += listing->count > listing->capacity;
      } else {
        keyMessages += std::holds_alternative<KeyboardMessage>(record.entry);
      }
    }
    fs::remove(made[0]);
  }
  // The worlds met what they are there for.
  EXPECT_GT(nullNames, 0);
  EXPECT_GT(listingsAboveCapacity, 0);
  EXPECT_GT(junkHighHalves, 0);
  EXPECT_GT(keyMessages, 0);
}

bool gives(const std::vector<sim::LoggedCall>& log) {
  return std::any_of(log.begin(), log.end(), [](const sim::LoggedCall& call) {
    return call.call == sim::Call::giveWeaponToPed;
  });
}

TEST_F(RecordingTest, WhateverTheRecordingMeetsThePluginAsksTheSame) {
  const std::vector<sim::LoggedCall> recorded = playTown();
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
    const std::vector<sim::LoggedCall> log = playTown();
    condition.after();
    EXPECT_TRUE(log == recorded);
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
  const std::vector<sim::LoggedCall> log = playTown([&](int tick) {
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

TEST_F(RecordingTest, ACapEndsTheRecordingWithAClosingLineAndAReplayablePrefix) {
  constexpr std::uint64_t kCap = 20000;
  setSizeCap(kCap);
  const std::vector<sim::LoggedCall> log = playTown();
  const std::vector<Record> records = onlyTraceMatching(log);
  ASSERT_THAT(traces(), SizeIs(1));
  const std::string content = contentOf(traces()[0]);
  EXPECT_LE(content.size(), kCap);
  EXPECT_THAT(content, ::testing::EndsWith("\nend size-cap 20000\n"));
  const TraceCheck check = checkFile(traces()[0]);
  ASSERT_EQ(check.status, ReadStatus::end);
  EXPECT_TRUE(check.ending.closed);
  EXPECT_EQ(check.ending.closing.reason, EndReason::sizeCap);
  EXPECT_EQ(check.ending.closing.sizeCap, kCap);
  EXPECT_GE(check.ending.completeTicks, 1);
  EXPECT_LT(check.ending.completeTicks, town_.ticks);
}

TEST_F(RecordingTest, AFailedWriteEndsTheRecordingForGood) {
  constexpr rlim_t kLimit = 6000;
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{kLimit, RLIM_INFINITY};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Writes fail from the first tick's end, and would succeed again from the fourth tick on.
  const std::vector<sim::LoggedCall> log = playTown([](int tick) {
    if (tick != 4) return;
    const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &none);
  });
  const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
  setrlimit(RLIMIT_FSIZE, &none);
  std::signal(SIGXFSZ, SIG_DFL);

  onlyTraceMatching(log);
  ASSERT_THAT(traces(), SizeIs(1));
  EXPECT_LE(fs::file_size(traces()[0]), kLimit);
  const TraceCheck check = checkFile(traces()[0]);
  ASSERT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
  EXPECT_FALSE(check.ending.closed);
  EXPECT_LT(check.ending.completeTicks, town_.ticks);
}

TEST_F(RecordingTest, EachLoadGetsAFileOfItsOwn) {
  const std::vector<sim::LoggedCall> first = playTown();
  const std::vector<sim::LoggedCall> second = playTown();
  const std::vector<fs::path> made = traces();
  ASSERT_THAT(made, SizeIs(2));
  for (const fs::path& file : made) {
    std::string error;
    EXPECT_EQ(
        trace_testing::firstDifference(trace_testing::readTraceFile(file.string(), error), first),
        "");
    EXPECT_THAT(error, IsEmpty());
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
  // The script's context, in a tick that lasts.
  static void inScript() {
    sim::Simulator& host = sim::simulator();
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
  static void noScript() {}
  static void ignoreKey(DWORD, WORD, BYTE, BOOL, BOOL, BOOL, BOOL) {}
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

TEST_F(LayerTest, RegistersItsTrampolineWhereThePluginsHandlerWasAndTakesItBack) {
  load(countKey);
  const sim::KeyHandler registered = sim::simulator().keyHandler;
  EXPECT_NE(registered, nullptr);
  EXPECT_NE(registered, &countKey);
  keysSeen = 0;
  sim::deliverKey(sim::KeyMessage{65, 2, 30, 1, -1, 0, 1});
  EXPECT_EQ(keysSeen, 1);
  EXPECT_EQ(lastKey, (std::vector<std::uint32_t>{65, 2, 30, 1, 0xFFFFFFFF, 0, 1}));
  unload(countKey);
  EXPECT_EQ(sim::simulator().keyHandler, nullptr);
  EXPECT_THAT(sim::simulator().faults, IsEmpty());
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
  std::string error;
  const std::vector<Record> records = trace_testing::readTraceFile(traces()[0].string(), error);
  ASSERT_THAT(error, IsEmpty());
  int natives = 0;
  std::uint32_t nextKey = 0;
  for (const Record& record : records) {
    natives += std::holds_alternative<NativeCall>(record.entry);
    if (const auto* message = std::get_if<KeyboardMessage>(&record.entry)) {
      ASSERT_EQ(message->key, nextKey);
      EXPECT_EQ(*message, (KeyboardMessage{nextKey, 0xFFFF, 0xFF, INT32_MIN, INT32_MAX, -1, 1}));
      ++nextKey;
    }
  }
  EXPECT_EQ(natives, kNatives);
  EXPECT_EQ(nextKey, static_cast<std::uint32_t>(kMessages));
  EXPECT_EQ(std::get<Closing>(records.back().entry).reason, EndReason::unloaded);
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
         for (std::size_t i = 0; i <= kMaxArguments; ++i) nativePush64(0);
         nativeCall();
       }},
      {"long-line",
       [] {
         nativeInit(kHashOfName);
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
    const std::string content = contentOf(traces()[0]);
    EXPECT_THAT(content, ::testing::EndsWith("native 7d5b1f88e7504bba 65 -> 0\nend unrecordable " +
                                             std::string(c.what) + "\n"));
    EXPECT_EQ(checkFile(traces()[0]).status, ReadStatus::end);
    fs::remove(traces()[0]);
  }
}

TEST_F(LayerTest, KeepsLongNamesWholeAcrossTheBuffer) {
  std::string name;
  for (int i = 0; name.size() < 200000; ++i) name.push_back(static_cast<char>(1 + i % 255));
  const std::uint32_t hash = sim::addWeapon(sim::simulator().world, name);
  load(ignoreKey);
  inScript();
  nativeInit(kWeaponNameOf);
  nativePush64(hash);
  const char* handedOut = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(*nativeCall()));
  const std::string copy = handedOut;
  nativeInit(kHashOfName);
  nativePush64(reinterpret_cast<std::uintptr_t>(copy.c_str()));
  nativeCall();
  sim::simulator().context = sim::Context::outside;
  unload(ignoreKey);

  ASSERT_THAT(traces(), SizeIs(1));
  std::string error;
  const std::vector<Record> records = trace_testing::readTraceFile(traces()[0].string(), error);
  ASSERT_THAT(error, IsEmpty());
  ASSERT_THAT(records, SizeIs(7));
  EXPECT_EQ(std::get<NativeCall>(records[2].entry).text, name);
  EXPECT_EQ(std::get<NativeCall>(records[3].entry).arguments.at(0).text, name);
}

}  // namespace
}  // namespace trace
