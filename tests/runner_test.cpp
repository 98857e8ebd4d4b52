// The runner as a person runs it: the bundled town played to its end, in the native build and
// with twinholster.asi under Wine, the two alike byte for byte; and the command line, which
// refuses what it cannot take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calls/call_line.h"
#include "runner/options.h"
#include "runner/replay_file.h"
#include "runner/wine_play.h"
#include "tests/support/needs.h"
#include "tests/support/packed.h"
#include "tests/support/trace_body.h"

namespace twinholster::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kRunner = TWINHOLSTER_RUNNER;
const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";
const std::filesystem::path kWindowsPlayer =
    std::filesystem::path(TWINHOLSTER_WINDOWS_BUILD_DIR) / "twinholster_wine_player.exe";
// The town as twinholster-trace.asi recorded it under Wine, kept by the Windows checks.
const std::filesystem::path kTownTrace =
    std::filesystem::path(TWINHOLSTER_WINDOWS_BUILD_DIR) / "town.trace";

// A file of the test's own, removed when it goes.
struct TempFile {
  std::filesystem::path path;
  explicit TempFile(const std::string& name, const std::string& content)
      : path(std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)) {
    std::ofstream(path, std::ios::binary) << content;
  }
  ~TempFile() { std::filesystem::remove(path); }
};

using twinholster::testing::bodyOf;
using twinholster::testing::contentOf;
using twinholster::testing::decompressed;
using twinholster::testing::gzipOf;
using twinholster::testing::traceTextOf;
using twinholster::testing::zstdOf;

// Runs recorded by the recording layer's native build (record_for_replay).
const std::filesystem::path kRecorded = TWINHOLSTER_RECORDED_RUNS;

// The natives a trace holds at a tick, counted from its lines.
std::uint64_t nativesAt(const std::string& traceText, std::int64_t tick) {
  std::uint64_t natives = 0;
  for (const std::string& line : bodyOf(traceText)) {
    calls::Call call;
    calls::LineStore store;
    std::string error;
    if (calls::parseLine(line, call, store, error) && call.tick == tick &&
        calls::isNative(call.kind)) {
      ++natives;
    }
  }
  return natives;
}

struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

std::string quoted(const std::string& arg) {
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

// Runs the runner with these arguments; shellTail may redirect its standard input or output, and
// shellHead set limits or put a command before it. Once its first output has come, and before
// the rest is read, whileRunning runs.
Finished runRunner(const std::vector<std::string>& args, const std::string& shellTail = {},
                   const std::string& shellHead = {},
                   const std::function<void()>& whileRunning = {}) {
  const std::filesystem::path err = std::filesystem::temp_directory_path() /
                                    ("runner_test_" + std::to_string(::getpid()) + ".err");
  std::string command = shellHead + quoted(kRunner);
  for (const std::string& arg : args) {
    command.push_back(' ');
    command.append(quoted(arg));
  }
  command.append(" 2>");
  command.append(quoted(err.string()));
  command.append(shellTail);
  Finished run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  if (whileRunning) {
    if (std::fread(buffer, 1, 1, pipe) == 1) run.out.push_back(buffer[0]);
    whileRunning();
  }
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = contentOf(err);
  std::filesystem::remove(err);
  return run;
}

enum class Binding { native, wine };

void PrintTo(Binding binding, std::ostream* out) {
  *out << (binding == Binding::native ? "the in-process build" : "twinholster.asi under Wine");
}

class TownTest : public ::testing::TestWithParam<Binding> {
 protected:
  void SetUp() override {
    if (GetParam() == Binding::wine) {
      TWINHOLSTER_NEEDS(
          std::filesystem::exists(kWindowsPlayer),
          "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
    }
  }
  // The binding's flag; the Wine run is the runner's default.
  std::vector<std::string> with(std::vector<std::string> args) const {
    if (GetParam() == Binding::native) args.insert(args.begin(), "--native");
    return args;
  }
};

TEST_P(TownTest, PlaysToTheEndAndSaysWhatHappened) {
  const Finished run = runRunner(with({}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Under Wine the first run may say that it set up Wine's prefix; nothing else is expected.
  if (GetParam() == Binding::native) {
    EXPECT_THAT(run.err, IsEmpty());
  }
  EXPECT_THAT(run.out,
              StartsWith("playing " +
                         std::string(GetParam() == Binding::native ? "the in-process build"
                                                                   : "twinholster.asi under Wine") +
                         " in " + kTown + " (the bundled town), 12 ticks\n\nload "));
  EXPECT_THAT(run.out,
              HasSubstr("tick  2  key 72   pressed and released (the plugin made no host call)"));
  EXPECT_THAT(run.out,
              HasSubstr("tick  9  ped 105  is now the player's ped; the plugin still visits it"));
  EXPECT_THAT(run.out,
              HasSubstr("summary: 12 ticks, 18 peds seen, 16 tracked, 12 armed, 3 re-armed, "
                        "4 dropped\n"));
}

TEST_P(TownTest, TicksAndChartAreTheCallersToChoose) {
  const std::filesystem::path svg =
      std::filesystem::temp_directory_path() / ("town_" + std::to_string(::getpid()) + ".svg");
  const Finished run = runRunner(with({"--ticks", "3", "--svg", svg.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("summary: 3 ticks, "));
  EXPECT_THAT(run.out, Not(HasSubstr("tick  4")));
  EXPECT_THAT(run.out, HasSubstr("chart: " + svg.string() + "\n"));
  const std::string chart = contentOf(svg);
  EXPECT_THAT(chart, StartsWith("<svg "));
  EXPECT_THAT(chart, HasSubstr("ped 112  stranger off the train"));
  std::filesystem::remove(svg);
}

struct OutputCase {
  const char* what;
  std::vector<std::string> args;
  std::string shellTail;
  int status;
  std::string err;  // empty: nothing is said
  std::string shellHead = {};
  bool nativeOnly = false;  // a limit that Wine, writing its own files, would fall to first
  std::string gone = {};    // a file that must not be there after the run
};

// A crowd more than the listing holds, from the first tick: thousands of calls a tick.
std::string crowdOf(int peds, int ticks) {
  std::string listed;
  for (int handle = 1; handle <= peds; ++handle) {
    listed +=
        (handle == 1 ? "" : ",") + std::string("{\"handle\": ") + std::to_string(handle) + "}";
  }
  return "{\"ticks\": " + std::to_string(ticks) + ", \"peds\": [" + listed + "]}";
}

// The same statuses and words whichever build plays: files are the Linux runner's to handle.
TEST_P(TownTest, OutputsAreCheckedBeforeTheRunAndFailedWritesSayWhy) {
  const std::filesystem::path fifo =
      std::filesystem::temp_directory_path() / ("town_" + std::to_string(::getpid()) + ".fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string chart =
      (std::filesystem::temp_directory_path() / ("town_" + std::to_string(::getpid()) + ".svg"))
          .string();
  const std::string onlyAFile = ", not a regular file; an output is written only to a file\n";
  const std::string trace = (kRecorded / "." / "town.trace").string();
  // Played to its end, its log would take minutes: a run stops at its first failed write.
  const TempFile longRun("long.json", crowdOf(1030, 100000));
  // A chart far larger than a file may grow: a write fails with the system's reason (the limit
  // counts blocks of 512 bytes, and the messages stay below it).
  const std::string smallFiles = "ulimit -f 4; ";
  const OutputCase cases[] = {
      {"a chart in a folder that is not there",
       {"--svg", "/nonexistent/town.svg"},
       "",
       2,
       "twinholster_runner: /nonexistent/town.svg: cannot be written: No such file or directory\n"},
      {"the chart over the scenario",
       {"--scenario", kTown, "--svg", kTown},
       "",
       2,
       "twinholster_runner: " + kTown + ": is the scenario file itself\n"},
      {"the chart over the trace to replay, named otherwise",
       {"--replay", (kRecorded / "town.trace").string(), "--svg", trace},
       "",
       2,
       "twinholster_runner: " + trace + ": is the trace to replay itself\n"},
      {"a chart into a FIFO, which nothing reads: refused, not waited on",
       {"--svg", fifo.string()},
       "",
       2,
       "twinholster_runner: " + fifo.string() + ": is a FIFO (named pipe)" + onlyAFile,
       "timeout 60 "},
      {"a chart onto a device",
       {"--svg", "/dev/full"},
       "",
       2,
       "twinholster_runner: /dev/full: is a device" + onlyAFile},
      {"a chart over a folder",
       {"--svg", "/tmp"},
       "",
       2,
       "twinholster_runner: /tmp: is a directory" + onlyAFile},
      {"a chart that cannot be written, and is not left cut short",
       {"--svg", chart},
       " >/dev/null",
       1,
       "twinholster_runner: " + chart + ": cannot be written: File too large\n",
       smallFiles,
       true,
       chart},
      {"a chart that cannot be written, with the log",
       {"--log", "--svg", chart},
       " >/dev/null",
       1,
       "twinholster_runner: " + chart + ": cannot be written: File too large\n",
       smallFiles,
       true,
       chart},
      {"standard output on a full disk",
       {},
       " >/dev/full",
       1,
       "twinholster_runner: standard output: No space left on device\n"},
      {"standard output on a full disk, in a long run",
       {"--scenario", longRun.path.string(), "--log"},
       " >/dev/full",
       1,
       "twinholster_runner: standard output: No space left on device\n"},
      {"the scenario on standard input", {"--scenario", "-"}, " <" + quoted(kTown), 0, ""},
  };
  for (const OutputCase& c : cases) {
    if (c.nativeOnly && GetParam() == Binding::wine) continue;
    const Finished run = runRunner(with(c.args), c.shellTail, c.shellHead);
    EXPECT_EQ(run.status, c.status) << c.what;
    // Under Wine the first run may also say that it set up Wine's prefix.
    if (c.status != 0 || GetParam() == Binding::native) {
      EXPECT_EQ(run.err, c.err) << c.what;
    }
    if (!c.gone.empty()) {
      EXPECT_FALSE(std::filesystem::exists(c.gone)) << c.what;
    }
  }
  std::filesystem::remove(fifo);
  std::filesystem::remove(chart);
}

struct BadFileCase {
  const char* what;
  std::string text;  // written to a file of the test's own; empty: `path` itself is given
  std::string path;
  std::string err;  // after the file's name
};

// The same refusal, status and words whichever build would have played: the Linux runner reads
// every file itself, standard input too, which its messages name as such.
TEST_P(TownTest, RefusesBadScenarioFilesByNameWithStatus2) {
  const BadFileCase cases[] = {
      {"a number beyond a double", R"({"ticks": 1e400})", "",
       ": /ticks: out of range: the number of ticks must be from 1 to 100000, not 1e400\n"},
      {"an event past the end", R"({"ticks": 3, "peds": [{"handle": 5}],
                                   "events": [{"tick": 50, "dies": 5}]})",
       "", ": /events/0/tick: tick 50 is past the end of the run: /ticks is 3\n"},
      {"handle 0", R"({"peds": [{"handle": 0}]})", "",
       ": /peds/0/handle: handle 0 is the game's \"no entity\" and cannot be a ped's\n"},
      {"a NUL in a name", R"({"weapons": ["WEAPON_BOW\u0000X"]})", "",
       ": /weapons/0: \"WEAPON_BOW\\x00X\" holds the control character U+0000, and no text "
       "of a scenario may hold one\n"},
      {"a folder", "", "/tmp",
       ": is a directory, not a regular file; only a file, or - for standard input, is read\n"},
      {"a device that never ends", "", "/dev/zero",
       ": is a device, not a regular file; only a file, or - for standard input, is read\n"},
      {"standard input", R"({"ticks": 0})", "-",
       ": /ticks: out of range: the number of ticks must be from 1 to 100000, not 0\n"},
  };
  for (const BadFileCase& c : cases) {
    const TempFile file("bad.json", c.text);
    const std::string path = c.path.empty() ? file.path.string() : c.path;
    const bool piped = path == "-";
    const Finished run =
        runRunner(with({"--scenario", path}), piped ? " <" + quoted(file.path.string()) : "");
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_THAT(run.out, IsEmpty()) << c.what;
    EXPECT_EQ(run.err, "twinholster_runner: " + (piped ? "standard input" : path) + c.err)
        << c.what;
  }
}

// More peds than the listing holds: the timeline says so once, the summary counts who was never
// listed, and the chart says why they are not tracked.
TEST_P(TownTest, AWorldBeyondTheListingsCapacitySaysSo) {
  const TempFile crowd("crowd.json", crowdOf(1030, 2));
  const TempFile svg("crowd.svg", "");
  const Finished run =
      runRunner(with({"--scenario", crowd.path.string(), "--svg", svg.path.string()}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string full = "full: 6 more peds than the 1024 it holds are not listed\n";
  const std::size_t said = run.out.find(full);
  EXPECT_NE(said, std::string::npos);
  EXPECT_EQ(run.out.rfind("tick 1  listing ", said), run.out.rfind("\n", said) + 1);
  EXPECT_EQ(run.out.find(full, said + 1), std::string::npos) << "said once";
  EXPECT_NE(run.out.find("never listed: 6 peds, for whom the listing had no room\n"),
            std::string::npos);
  EXPECT_THAT(contentOf(svg.path), HasSubstr("ped 1030, ticks 1-2: not listed (beyond the peds "
                                             "the listing holds)"));
}

// Any bytes a Linux path may hold are read as given: spaces, letters beyond ASCII, a byte that
// is no UTF-8. Every message shows the name as it shows any text from outside, escaped: the
// letters stand for themselves, a byte that is no UTF-8 and a control byte are written \xHH, so
// that no name can work the terminal.
TEST_P(TownTest, FileNamesAreReadAsGivenAndShownEscaped) {
  const std::string folderName = std::to_string(::getpid()) + " town \xC3\xBC \xFF";
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / folderName;
  const std::string shownFolder = (std::filesystem::temp_directory_path() /
                                   (std::to_string(::getpid()) + " town \xC3\xBC \\xFF"))
                                      .string();
  std::filesystem::create_directories(folder);
  const std::string town = (folder / "m\xC3\xA9tis.json").string();
  std::filesystem::copy_file(kTown, town, std::filesystem::copy_options::overwrite_existing);
  const std::string broken = (folder / "bad \xFF.json").string();
  std::ofstream(broken) << "{";
  const std::string chart = (folder / "chart\x1B[2J\x07.svg").string();
  const Finished played = runRunner(with({"--scenario", town, "--svg", chart}));
  const Finished refused = runRunner(with({"--scenario", broken}));
  const Finished missing = runRunner(with({"--replay", (folder / "x\x1B[2J\x07").string()}));
  const bool chartWritten = std::filesystem::exists(chart);
  std::filesystem::remove_all(folder);
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_TRUE(chartWritten);
  EXPECT_THAT(played.out,
              HasSubstr(" in " + shownFolder + "/m\xC3\xA9tis.json (the bundled town)"));
  EXPECT_THAT(played.out, HasSubstr("chart: " + shownFolder + "/chart\\x1B[2J\\x07.svg\n"));
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, StartsWith("twinholster_runner: " + shownFolder +
                                      "/bad \\xFF.json:1:2: not valid JSON: "));
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "twinholster_runner: " + shownFolder +
                             "/x\\x1B[2J\\x07: cannot be read: No such file or directory\n");
  for (const Finished* run : {&played, &refused, &missing}) {
    EXPECT_THAT(run->out + run->err, Not(HasSubstr("\x1B"))) << run->err;
    EXPECT_THAT(run->out + run->err, Not(HasSubstr("\x07"))) << run->err;
  }
}

std::string linesOf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A trace recorded under Wine replays to the live run's log, in-process and under Wine alike:
// the trace's body, the replay's --log and the live --log are the same text.
TEST_P(TownTest, AReplayOfTheTownRecordedUnderWineLogsWhatTheTraceHolds) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kTownTrace),
      "the town recorded under Wine (" + kTownTrace.string() + "): test the windows preset first");
  const Finished live = runRunner(with({"--log"}));
  const Finished replayed = runRunner(with({"--replay", kTownTrace.string(), "--log"}));
  ASSERT_EQ(live.status, 0) << live.err;
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.out, linesOf(bodyOf(contentOf(kTownTrace))));
  EXPECT_EQ(replayed.out, live.out);
}

// The host started the script afresh at tick 5 of the recording: the replay does so too, and
// says so.
TEST_P(TownTest, AReplayStartsTheScriptAfreshWhereTheTraceDoes) {
  const std::filesystem::path trace = kRecorded / "town-restarted.trace";
  const std::filesystem::path svg =
      std::filesystem::temp_directory_path() / ("restart_" + std::to_string(::getpid()) + ".svg");
  const Finished replayed = runRunner(with({"--replay", trace.string(), "--svg", svg.string()}));
  EXPECT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_THAT(replayed.out, HasSubstr("tick  5  plugin   the host started the script again: "
                                      "the plugin starts over, knowing no ped\n"));
  EXPECT_THAT(replayed.out, HasSubstr("tick  5  ped 101  tracked\n"));
  EXPECT_THAT(replayed.out, HasSubstr("the host started the script again 1 time\n"));
  EXPECT_THAT(contentOf(svg), HasSubstr("tick 5: the host started the script again"));
  std::filesystem::remove(svg);
  const Finished logged = runRunner(with({"--replay", trace.string(), "--log"}));
  EXPECT_EQ(logged.out, linesOf(bodyOf(contentOf(trace))));
}

TEST_P(TownTest, AReplayStopsWhereThePluginDepartsAndWhereTheTraceEnds) {
  const std::string whole = contentOf(kRecorded / "town.trace");
  // Ped 101 said dead at its visit in tick 2 (the second question about it there): the plugin
  // goes on to ped 102, where the trace has 101's existence check.
  const std::string question = "tick 2  isEntityDead(101) -> 0\n";
  const std::size_t at = whole.find(question, whole.find(question) + 1);
  ASSERT_NE(at, std::string::npos);
  std::string edited = whole;
  edited[at + question.size() - 2] = '1';
  const std::int64_t line =
      std::count(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 2;
  const TempFile departing("departs.trace", edited);
  const std::filesystem::path svg =
      std::filesystem::temp_directory_path() / ("departed_" + std::to_string(::getpid()) + ".svg");
  const Finished departed =
      runRunner(with({"--replay", departing.path.string(), "--svg", svg.string()}));
  EXPECT_EQ(departed.status, 1);
  EXPECT_THAT(departed.err, HasSubstr("twinholster_runner: the plugin departs from the trace at "
                                      "line " +
                                      std::to_string(line) +
                                      " (tick 2): recorded doesEntityExist(101), asked "
                                      "isEntityDead(102)\n"));
  // The timeline says so at its tick, and the summary counts tick 1 alone, played whole, and
  // says where the replay departed.
  EXPECT_THAT(departed.out,
              HasSubstr("tick  2  plugin   departs from the trace at line " + std::to_string(line) +
                        " (tick 2): recorded doesEntityExist(101), asked "
                        "isEntityDead(102)\n\nsummary: 1 tick played whole, then departed from "
                        "the trace in tick 2, at line " +
                        std::to_string(line) + "; "));
  const std::string firstTick = std::to_string(nativesAt(whole, 1));
  EXPECT_THAT(departed.out, HasSubstr("native calls per tick: least " + firstTick + ", median " +
                                      firstTick + ", most " + firstTick + "\n"));
  // The chart marks the tick with the line and the calls, and says so under its rows.
  const std::string departedChart = contentOf(svg);
  EXPECT_THAT(departedChart, HasSubstr("tick 2: the replay departed from its trace here, at line " +
                                       std::to_string(line) +
                                       ": recorded doesEntityExist(101), asked "
                                       "isEntityDead(102)"));
  EXPECT_THAT(departedChart,
              HasSubstr(">The replay departed from its trace in tick 2 of 12, at line " +
                        std::to_string(line) + ": recorded doesEntityExist(101),"));
  // Peds that tick's listing named, the plugin never came to: they are shown so.
  EXPECT_THAT(departedChart, HasSubstr("ped 115, tick 2: not tracked (listed; the replay departed "
                                       "before the plugin visited it)"));
  EXPECT_THAT(departedChart, HasSubstr("ped 103, tick 2: armed; not visited before the replay "
                                       "departed"));
  std::filesystem::remove(svg);

  // Cut inside tick 5, the last line cut short: its four ticks are played, the timeline and the
  // chart say where the recording ends and why, and the log is the trace's body to there, with no
  // unload the game never made.
  const std::size_t cut = whole.find("tick 5  doesEntityExist(101)");
  const TempFile cutShort("cut.trace", whole.substr(0, cut + 10));
  const Finished played =
      runRunner(with({"--replay", cutShort.path.string(), "--svg", svg.string()}));
  EXPECT_EQ(played.status, 0) << played.err;
  EXPECT_THAT(played.out,
              HasSubstr("tick 5  trace    the recording ends inside tick 5: it has no closing "
                        "line (the plugin was never unloaded in it), so the game was killed or "
                        "crashed, or the recorder could not write on (a full disk, a folder "
                        "gone); its last line is cut short\n\nsummary: 4 ticks, "));
  EXPECT_THAT(played.out,
              HasSubstr("the recording ends inside tick 5: its 4 complete ticks were played\n"));
  const std::string chart = contentOf(svg);
  EXPECT_THAT(chart, HasSubstr("tick 4: the recording ends after this"));
  EXPECT_THAT(chart, HasSubstr(">The recording ends inside tick 5: it has no closing line"));
  std::filesystem::remove(svg);
  const Finished logged = runRunner(with({"--replay", cutShort.path.string(), "--log"}));
  EXPECT_EQ(logged.status, 0) << logged.err;
  const std::string throughTickFour = whole.substr(0, whole.find("tick 5  "));
  EXPECT_EQ(logged.out, linesOf(bodyOf(throughTickFour)));
}

// The trace is read once to check it and again to play it. One that changes in between (here,
// while it plays, its log held up in a full pipe) is refused with status 2, saying how it changed,
// and never taken for the plugin departing from it.
TEST_P(TownTest, ATraceThatChangesWhileItIsReplayedIsRefusedSayingHow) {
  // A crowd's run whose log is megabytes: far more than the pipes hold, or any reader reads
  // ahead.
  std::string peds;
  for (int i = 0; i < 300; ++i) {
    peds += std::string(i > 0 ? ", " : "") + "{\"handle\": " + std::to_string(1000 + i) +
            ", \"components\": [\"belt_mr1_002_holster\"], "
            "\"carries\": [\"WEAPON_REVOLVER_CATTLEMAN\"]}";
  }
  const TempFile crowd("crowd.json",
                       "{\"ticks\": 24, \"peds\": [" + peds +
                           "], \"weapons\": [{\"name\": \"WEAPON_REVOLVER_CATTLEMAN\", \"group\": "
                           "\"GROUP_REVOLVER\"}, \"WEAPON_REVOLVER_CATTLEMAN_DUALWIELD\"]}");
  const Finished live = runRunner({"--native", "--scenario", crowd.path.string(), "--log"});
  ASSERT_EQ(live.status, 0) << live.err;
  const std::string text = "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T20:00:47\n" +
                           live.out + "end unloaded\n";
  const std::string size = std::to_string(text.size());
  // The last tick's last answer, which the plugin reads to decide what it asks next.
  const std::size_t answer = text.rfind("-> 1\n") + 3;
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
    std::string says;
  } cases[] = {
      {"grown",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << "more\n";
       },
       "it grew from " + size + " bytes to " + std::to_string(text.size() + 5) +
           " after it was checked (is a game still recording it?)"},
      {"edited in place",
       [answer](const std::filesystem::path& file) {
         std::fstream edit(file, std::ios::binary | std::ios::in | std::ios::out);
         edit.seekp(static_cast<std::streamoff>(answer));
         edit.put('0');
       },
       "its " + size + " bytes are not the ones checked"},
      {"cut",
       [&text](const std::filesystem::path& file) {
         std::filesystem::resize_file(file, text.size() - 4096);
       },
       "it shrank from " + size + " bytes to " + std::to_string(text.size() - 4096) +
           " after it was checked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile trace("changing.trace", text);
    const Finished run = runRunner(with({"--replay", trace.path.string(), "--log"}), {}, {},
                                   [&] { c.change(trace.path); });
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_THAT(run.err,
                StartsWith("twinholster_runner: " + trace.path.string() +
                           ": the trace changed while it was replayed: it is read once "
                           "to check it and again to play it, and " +
                           c.says + ", so what was played is not the trace that was checked"));
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("departs")));
  }
}

// --ticks with --replay: fewer ticks than the trace holds play its first ones, then the unload;
// more are told where the trace's ticks end, as any departure is.
TEST_P(TownTest, AReplayPlaysTheTicksAskedForAndSaysWhereTheTracesTicksEnd) {
  const std::filesystem::path trace = kRecorded / "town.trace";
  const std::vector<std::string> body = bodyOf(contentOf(trace));
  const Finished first = runRunner(with({"--replay", trace.string(), "--ticks", "3", "--log"}));
  EXPECT_EQ(first.status, 0) << first.err;
  std::string expected;
  for (const std::string& line : body) {
    if (line.rfind("tick 4 ", 0) == 0) break;
    expected += line + "\n";
  }
  expected +=
      "tick 4  scriptUnregister(own module)\ntick 4  keyboardHandlerUnregister(own handler)\n";
  EXPECT_EQ(first.out, expected);
  const Finished shown = runRunner(with({"--replay", trace.string(), "--ticks", "3"}));
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out, HasSubstr(", 3 ticks\n\n"));
  EXPECT_THAT(shown.out, HasSubstr("summary: 3 ticks, "));

  const Finished past = runRunner(with({"--replay", trace.string(), "--ticks", "13"}));
  EXPECT_EQ(past.status, 1);
  const auto lastTickEnds = static_cast<std::int64_t>(body.size()) - 2 + 1;  // after the header
  EXPECT_THAT(past.err, HasSubstr("twinholster_runner: the trace's ticks end at line " +
                                  std::to_string(lastTickEnds) +
                                  ", before the plugin's unload, while the plugin asks "
                                  "worldGetAllPeds(1024) (tick 13)\n"));
  EXPECT_THAT(past.out, HasSubstr("summary: 12 ticks played whole, then asked past the trace's "
                                  "ticks in tick 13, where they end at line " +
                                  std::to_string(lastTickEnds) + "; "));
}

INSTANTIATE_TEST_SUITE_P(Bindings, TownTest, ::testing::Values(Binding::native, Binding::wine),
                         [](const auto& param) {
                           return param.param == Binding::native ? "Native" : "Wine";
                         });

// Everything after the line that says which build is playing.
std::string afterFirstLine(const std::string& out) {
  const std::size_t end = out.find('\n');
  return end == std::string::npos ? out : out.substr(end + 1);
}

// One simulator, two bindings: the .asi under Wine must make exactly the native build's calls.
TEST(TownUnderWineTest, TimelineAndLogMatchTheNativeRunByteForByte) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--log"}}) {
    std::vector<std::string> native = args;
    native.insert(native.begin(), "--native");
    const Finished fromWine = runRunner(args);
    const Finished fromNative = runRunner(native);
    ASSERT_EQ(fromWine.status, 0) << fromWine.err;
    ASSERT_EQ(fromNative.status, 0) << fromNative.err;
    if (args.empty()) {
      EXPECT_EQ(afterFirstLine(fromWine.out), afterFirstLine(fromNative.out));
    } else {
      EXPECT_EQ(fromWine.out, fromNative.out);
    }
  }
}

struct TraceCase {
  const char* what;
  std::string text;
  int line;  // where the message must place the fault
};

// Nothing of a malformed trace is played: it is refused with its line and what is wrong.
TEST(RunnerTest, RefusesAMalformedTraceByLineWithStatus2) {
  const std::string header = "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T20:00:47\n";
  const std::string load =
      "tick 0  scriptRegister(own module)\ntick 0  keyboardHandlerRegister(own handler)\n";
  const TraceCase cases[] = {
      {"not a trace", "{\"ticks\": 3}\n", 1},
      {"an unknown format version",
       "twinholster-trace 9 plugin 1.0.0 started 2026-12-18T20:00:47\n", 1},
      {"a trace of the first format",
       "twinholster-trace 1 plugin 1.0.0 started 2026-12-18T20:00:47\nscriptRegister\n", 1},
      {"a zip a player sent", std::string("PK\x03\x04\x14\x00\x08\x00", 8) + "twinholster", 1},
      {"a plugin version that would work the terminal",
       "twinholster-trace 2 plugin \x1B]0;owned\x07 started 2026-12-18T20:00:47\n", 1},
      {"a listing whose handles do not close",
       header + load + "tick 1  worldGetAllPeds(1024) -> 3 [100 101\n", 4},
      {"a line of a kind that is no call, its bytes shown escaped",
       header + load + "tick 1  \x1B[2Jclear()\n", 4},
      {"a repeat count past its WORD",
       header + load + "tick 1  keyboardMessage(72, 65536, 0, 0, 0, 0, 0)\n", 4},
      {"a scan code past its BYTE",
       header + load + "tick 1  keyboardMessage(72, 1, 256, 0, 0, 0, 0)\n", 4},
  };
  for (const TraceCase& c : cases) {
    const TempFile trace("bad.trace", c.text);
    const Finished run = runRunner({"--native", "--replay", trace.path.string()});
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_THAT(run.out, IsEmpty()) << c.what;
    EXPECT_THAT(run.err, StartsWith("twinholster_runner: " + trace.path.string() + ":" +
                                    std::to_string(c.line) + ": "))
        << c.what;
    EXPECT_THAT(run.err, Not(HasSubstr("\x1B"))) << c.what;
    EXPECT_THAT(run.err, Not(HasSubstr("\x07"))) << c.what;
  }
  const struct {
    const char* path;
    const char* kind;
  } others[] = {{"/tmp", "a directory"}, {"/dev/zero", "a device"}};
  for (const auto& other : others) {
    const Finished run = runRunner({"--native", "--replay", other.path});
    EXPECT_EQ(run.status, 2) << other.path;
    EXPECT_EQ(run.err, "twinholster_runner: " + std::string(other.path) + ": is " + other.kind +
                           ", not a regular file; a trace is read twice, so only a file is\n");
  }
}

// Where a recording ends and what its last lines say of why, for every way it can end before
// the unload; a trace that ends with the unload says nothing.
TEST(RunnerTest, SaysWhereARecordingEndsAndWhatItsLastLinesSayOfWhy) {
  const std::string header = "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T20:00:47\n";
  const std::string load =
      "tick 0  scriptRegister(own module)\ntick 0  keyboardHandlerRegister(own handler)\n";
  const std::string tick =
      "tick 1  scriptStart()\ntick 1  worldGetAllPeds(1024) -> 0 []\n"
      "tick 1  scriptWait(0)\n";
  const std::string inside = "tick 2  worldGetAllPeds(1024) -> 0 []\n";
  const std::string unload =
      "tick 2  scriptUnregister(own module)\ntick 2  keyboardHandlerUnregister(own handler)\n";
  // Compressed as the recording compresses, and as gzip, decodable to tick 2's first line and cut
  // a few bytes after.
  const std::string whole = header + load + tick + inside + unload;
  std::vector<std::size_t> points;
  const std::string zstdCut = zstdOf(whole, {whole.find(unload)}, &points).substr(0, points[0] + 3);
  points.clear();
  const std::string gzipCut = gzipOf(whole, {whole.find(unload)}, &points).substr(0, points[0] + 3);
  const std::string killed =
      "it has no closing line (the plugin was never unloaded in it), so the game was killed or "
      "crashed, or the recorder could not write on (a full disk, a folder gone)";
  const struct {
    const char* what;
    std::string text;
    const char* where;  // empty: it ends with the unload
    std::string why;
  } cases[] = {
      {"unloaded", header + load + tick + unload + "end unloaded\n", "", ""},
      {"cut between ticks", header + load + tick, "after tick 1", killed},
      {"cut inside a tick", header + load + tick + inside, "inside tick 2", killed},
      {"its last line cut short", header + load + tick + "tick 2  worldGetAll", "inside tick 2",
       killed + "; its last line is cut short"},
      {"cut while the plugin loads", header + "tick 0  scriptRegister(own module)\n",
       "before the first tick", killed},
      {"loaded, never started", header + load, "before the first tick", killed},
      {"cut inside its unload", header + load + tick + "tick 2  scriptUnregister(own module)\n",
       "while the plugin unloads, after tick 1",
       "it has no closing line and its unload is not whole, so the game stopped while it "
       "unloaded the plugin: it was killed or crashed, or the recorder could not write on (a "
       "full disk, a folder gone)"},
      // zstd decodes a block whole or not at all: a frame cut shows no line cut short.
      {"a zstd frame cut", zstdCut, "inside tick 2",
       killed + "; its zstd frame stops before its end"},
      {"a gzip stream cut", gzipCut, "inside tick 2",
       killed + "; its last line is cut short; its gzip stream stops before its end"},
      {"capped", header + load + tick + inside + "end size-cap 4096\n", "inside tick 2",
       "it reached its size cap of 4096 bytes, and the plugin played on unrecorded"},
      {"its writer behind", header + load + tick + inside + "end writer-behind\n", "inside tick 2",
       "the recording build's writer fell behind the game and its room for the calls was full, "
       "and the plugin played on unrecorded"},
      {"a call no line holds", header + load + tick + "end unrecordable long-line\n",
       "after tick 1",
       "the plugin made a call no line can hold (long-line), and the plugin played on "
       "unrecorded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFile trace("ending.trace", c.text);
    runner::ReplayFile replay;
    std::string error;
    ASSERT_TRUE(runner::readReplayFile(trace.path.string(), replay, error)) << error;
    const runner::RecordingEnd end = runner::recordingEnd(replay);
    EXPECT_EQ(end.early, *c.where != '\0');
    EXPECT_EQ(end.where, c.where);
    EXPECT_EQ(end.why, c.why);
    EXPECT_EQ(runner::describeEnding(replay).empty(), !end.early);
  }
}

// The traces the recording build has left beside twinholster-trace.asi.
std::vector<std::string> tracesBesideTheAsi() {
  std::vector<std::string> traces;
  for (const auto& entry : std::filesystem::directory_iterator(kWindowsPlayer.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("twinholster-trace-", 0) == 0) traces.push_back(name);
  }
  std::sort(traces.begin(), traces.end());
  return traces;
}

// --record plays the recording build under Wine and keeps its trace as the build wrote it, one
// whole zstd frame: the town's log, line for line, under its header; the traces beside the .asi
// are as they were.
TEST(RecordTest, KeepsTheTraceTheRecordingBuildWroteUnderWine) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  const TempFile kept("recorded.txt.zst", "");
  std::filesystem::remove(kept.path);
  const std::vector<std::string> before = tracesBesideTheAsi();
  const Finished recorded = runRunner({"--record", kept.path.string(), "--log"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  EXPECT_THAT(recorded.err, HasSubstr("trace: " + kept.path.string() + "\n"));
  EXPECT_THAT(contentOf(kept.path), StartsWith("\x28\xB5\x2F\xFD"));
  bool whole = false;
  const std::string trace = decompressed(contentOf(kept.path), &whole);
  EXPECT_TRUE(whole);
  EXPECT_THAT(trace, StartsWith("twinholster-trace 2 plugin "));
  EXPECT_EQ(linesOf(bodyOf(trace)), recorded.out);
  EXPECT_EQ(tracesBesideTheAsi(), before);
  EXPECT_EQ(runRunner({"--native", "--record", kept.path.string()}).status, 2);
}

// Recording runs take turns beside the .asi, so two at once each keep the trace of their own run.
TEST(RecordTest, TwoRecordingRunsAtOnceEachKeepTheirOwnTrace) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  const TempFile first("first.trace.txt.zst", "");
  const TempFile second("second.trace.txt.zst", "");
  const TempFile secondLog("second.log", "");
  const TempFile secondErr("second.err", "");
  std::filesystem::remove(first.path);
  std::filesystem::remove(second.path);
  const std::vector<std::string> before = tracesBesideTheAsi();
  // Runs long enough that each would still be writing its trace when the other ends, and a tick
  // apart, so that each trace is told from the other. The other starts first; the status is this
  // one's, or 9 when the other failed.
  const std::string other =
      quoted(kRunner) + " --ticks 2999 --record " + quoted(second.path.string()) + " --log >" +
      quoted(secondLog.path.string()) + " 2>" + quoted(secondErr.path.string()) + " & ";
  const Finished both = runRunner({"--ticks", "3000", "--record", first.path.string(), "--log"},
                                  "; status=$?; wait $! && exit $status; exit 9", other);
  EXPECT_EQ(both.status, 0) << both.err << contentOf(secondErr.path);
  const std::string otherLog = contentOf(secondLog.path);
  EXPECT_EQ(linesOf(bodyOf(traceTextOf(first.path))), both.out);
  EXPECT_EQ(linesOf(bodyOf(traceTextOf(second.path))), otherLog);
  EXPECT_NE(otherLog, both.out);
  EXPECT_EQ(tracesBesideTheAsi(), before);
}

// A host that starts the script again, recorded by the recording build under Wine on the
// player's fresh fiber: the trace holds both starts, and replays to the live run, in-process and
// under Wine.
TEST(RecordTest, AStartOfTheScriptAgainIsRecordedAndReplaysUnderWineAndInProcess) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  std::string town = contentOf(kTown);
  const std::string events = "\"events\": [\n";
  ASSERT_NE(town.find(events), std::string::npos);
  town.insert(town.find(events) + events.size(), "    {\"tick\": 5, \"restartsScript\": true},\n");
  const TempFile scenario("restarted.json", town);
  const TempFile kept("restarted.trace.txt.zst", "");
  std::filesystem::remove(kept.path);
  const Finished recorded =
      runRunner({"--scenario", scenario.path.string(), "--record", kept.path.string(), "--log"});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  const std::string trace = traceTextOf(kept.path);
  EXPECT_EQ(linesOf(bodyOf(trace)), recorded.out);
  std::vector<std::string> starts;
  for (const std::string& line : bodyOf(trace)) {
    if (line.find("scriptStart()") != std::string::npos) starts.push_back(line);
  }
  EXPECT_THAT(starts, ::testing::ElementsAre("tick 1  scriptStart()", "tick 5  scriptStart()"));
  for (const bool native : {false, true}) {
    // The trace as the recording build wrote it.
    std::vector<std::string> args = {"--replay", kept.path.string(), "--log"};
    if (native) args.insert(args.begin(), "--native");
    const Finished replayed = runRunner(args);
    EXPECT_EQ(replayed.status, 0) << (native ? "in-process: " : "under Wine: ") << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out) << (native ? "in-process" : "under Wine");
  }
}

// The README's loop for a change to the plugin, run as the README writes it, from the tree's
// root: tools/record, then the replay of the trace it kept, and again; each command succeeds,
// the trace it names is the compressed one, and the two replays show the same.
TEST(RecordTest, TheReadmesLoopRecordsAndReplaysAsWritten) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  const std::string readme = contentOf(std::string(TWINHOLSTER_SOURCE_DIR) + "/README.md");
  const std::size_t loop = readme.find("**The loop for a change to the plugin.**");
  ASSERT_NE(loop, std::string::npos);
  // The block of indented lines after it; a comment after a command is the reader's.
  std::vector<std::string> commands;
  std::size_t at = readme.find("\n    ", loop);
  while (at != std::string::npos && readme.compare(at, 5, "\n    ") == 0) {
    const std::size_t end = readme.find('\n', at + 1);
    std::string line = readme.substr(at + 5, end - at - 5);
    line = line.substr(0, line.find(" #"));
    line = line.substr(0, line.find_last_not_of(' ') + 1);
    if (!line.empty() && line[0] != '#') commands.push_back(line);
    at = end;
  }
  ASSERT_THAT(commands,
              ::testing::ElementsAre("tools/record", StartsWith("build/native/twinholster_runner"),
                                     StartsWith("build/native/twinholster_runner")));
  std::vector<std::string> outputs;
  for (const std::string& command : commands) {
    const std::string line = "cd " + quoted(TWINHOLSTER_SOURCE_DIR) + " && " + command + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ":\n" << out;
    outputs.push_back(out);
  }
  EXPECT_THAT(outputs[0], HasSubstr("trace: build/town.trace.txt.zst"));
  EXPECT_THAT(commands[1], HasSubstr("build/town.trace.txt.zst"));
  EXPECT_THAT(outputs[1], HasSubstr("replaying build/town.trace.txt.zst"));
  EXPECT_EQ(outputs[2], outputs[1]);
}

// What a command prints, hashed as it streams (sha256sum), with the command's own status: bash's
// pipefail keeps it.
struct Hashed {
  std::string hash;
  int status = -1;
};
Hashed hashOf(const std::string& command) {
  const std::string line = "bash -o pipefail -c " + quoted(command + " | sha256sum");
  Hashed hashed;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return hashed;
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    hashed.hash.append(buffer, n);
  }
  const int status = ::pclose(pipe);
  hashed.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return hashed;
}

// An evening's game in small: a crowd of 300 armed peds recorded under Wine for 10,000 ticks. The
// recording keeps every tick to the unload, and the live run's --log, the trace's text as the zstd
// command decodes it and its replay's --log are the same bytes. Each is some hundreds of MB of
// text, so each is hashed as it streams.
TEST(RecordTest, ACrowdOf300RecordedFor10000TicksReplaysToItsWholeText) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  std::string peds;
  for (int i = 0; i < 300; ++i) {
    peds += std::string(i == 0 ? "" : ",") + "{\"handle\": " + std::to_string(1000 + i) +
            ", \"components\": [\"hat_mr1_001\", \"belt_mr1_002_holster\"], "
            "\"carries\": [\"WEAPON_REVOLVER_CATTLEMAN\"]}";
  }
  const TempFile crowd("crowd.json", "{\"ticks\": 10000, \"peds\": [" + peds +
                                         "], \"weapons\": [\"WEAPON_REVOLVER_CATTLEMAN\", "
                                         "\"WEAPON_REVOLVER_CATTLEMAN_DUALWIELD\"]}");
  const TempFile kept("crowd.trace.txt.zst", "");
  std::filesystem::remove(kept.path);
  const Hashed live = hashOf(quoted(kRunner) + " --scenario " + quoted(crowd.path.string()) +
                             " --record " + quoted(kept.path.string()) + " --log 2>/dev/null");
  ASSERT_EQ(live.status, 0);
  const Hashed text = hashOf("zstd -dc " + quoted(kept.path.string()) + " | sed '1d;$d'");
  const Hashed closing = hashOf("zstd -dc " + quoted(kept.path.string()) + " | tail -n 1");
  EXPECT_EQ(text.status, 0) << "zstd decodes the recording";
  EXPECT_EQ(closing.hash, hashOf("echo 'end unloaded'").hash) << "the unload closes the recording";
  const Hashed replayed = hashOf(quoted(kRunner) + " --native --replay " +
                                 quoted(kept.path.string()) + " --log 2>/dev/null");
  EXPECT_EQ(replayed.status, 0);
  EXPECT_EQ(text.hash, live.hash) << "the trace holds the live run's calls, every one";
  EXPECT_EQ(replayed.hash, text.hash) << "the replay's --log is the trace's body";
}

// The same trace replayed in-process and under Wine: the same calls, answers and timeline,
// hostile worlds included (their replays are held against their live runs in replay_test).
TEST(ReplayUnderWineTest, HostileTracesReplayAlikeInProcessAndUnderWine) {
  TWINHOLSTER_NEEDS(
      std::filesystem::exists(kWindowsPlayer),
      "the Windows build (" + kWindowsPlayer.string() + "): build the windows preset first");
  for (const char* name :
       {"town", "town-restarted", "hostile-1", "hostile-2", "hostile-3", "town-capped"}) {
    const std::string trace =
        (std::filesystem::path(TWINHOLSTER_RECORDED_RUNS) / (std::string(name) + ".trace"))
            .string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--replay", trace}, {"--replay", trace, "--log"}}) {
      std::vector<std::string> native = args;
      native.insert(native.begin(), "--native");
      const Finished fromWine = runRunner(args);
      const Finished fromNative = runRunner(native);
      ASSERT_EQ(fromWine.status, 0) << name << fromWine.err;
      ASSERT_EQ(fromNative.status, 0) << name << fromNative.err;
      // A timeline's first line says which build played; a log has no such line.
      const bool log = args.size() == 3;
      EXPECT_EQ(log ? fromWine.out : afterFirstLine(fromWine.out),
                log ? fromNative.out : afterFirstLine(fromNative.out))
          << name;
    }
  }
}

// Once in 565 hostile replays run eight at a time under Wine, the Windows player stopped before
// the run ended (status 1), and the same trace passed after. Here it happened once in 640 such
// replays, in the first seconds of a new prefix, and never in some 1,300 runs after: Wine's server
// saves the prefix's registry, the runner's sign of a ready prefix, only a while after making it,
// so every run that started meanwhile booted the prefix again beside the others' players, and the
// player that failed was started by a run that had just done so. So runs take turns setting a
// prefix up, a prefix counts as ready once a boot of ours has ended, and none plays while another
// boots it. Here the boot is a stand-in that takes its time.
TEST(WinePrefixTest, RunsThatStartAtOnceInANewPrefixSetItUpOnceAndWaitForIt) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("prefix_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string prefix = (folder / "wine-prefix").string();
  const std::string boots = (folder / "boots").string();
  const std::vector<std::string> boot = {
      "/bin/sh", "-c", "sleep 1; echo boot >>'" + boots + "'; mkdir '" + prefix + "'"};
  const std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  constexpr std::size_t kRuns = 8;
  std::vector<int> ready(kRuns, 0);
  std::vector<int> sawPrefix(kRuns, 0);
  std::vector<std::string> errors(kRuns);
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < kRuns; ++i) {
    runs.emplace_back([&, i] {
      ready[i] = runner::prepareWinePrefix(prefix, boot, env, errors[i]) ? 1 : 0;
      sawPrefix[i] = std::filesystem::is_directory(prefix) ? 1 : 0;
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(contentOf(boots), "boot\n") << "booted once";
  for (std::size_t i = 0; i < kRuns; ++i) {
    EXPECT_EQ(ready[i], 1) << errors[i];
    EXPECT_EQ(sawPrefix[i], 1) << "run " << i << " went on before the boot had ended";
  }
  // Ready from then on: no boot, and no wait.
  std::string error;
  EXPECT_TRUE(runner::prepareWinePrefix(prefix, {"/bin/false"}, env, error)) << error;

  // A boot that fails says so, and marks nothing ready: the next run boots again.
  const std::string other = (folder / "other-prefix").string();
  EXPECT_FALSE(runner::prepareWinePrefix(other, {"/bin/sh", "-c", "mkdir '" + other + "'; exit 3"},
                                         env, error));
  EXPECT_EQ(error, "wineboot could not set up " + other);
  error.clear();
  EXPECT_TRUE(runner::prepareWinePrefix(other, {"/bin/true"}, env, error)) << error;
  std::filesystem::remove_all(folder);
}

TEST(RunnerTest, WithoutTheWindowsBuildTheDefaultRunSaysSo) {
  const std::filesystem::path nowhere =
      std::filesystem::temp_directory_path() / ("no_windows_build_" + std::to_string(::getpid()));
  ::setenv("TWINHOLSTER_WINDOWS_BUILD_DIR", nowhere.c_str(), 1);
  const Finished run = runRunner({});
  ::unsetenv("TWINHOLSTER_WINDOWS_BUILD_DIR");
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err, HasSubstr("the Windows build is not there yet"));
  EXPECT_THAT(run.err, HasSubstr("--native"));
}

TEST(RunnerTest, RefusesABadScenarioFileByNameWithStatus2) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bad_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({"peds": [{"handle": 101, "carries": ["WEAPON_REVOLVER_CATLEMAN"]}]})";
  const Finished run = runRunner({"--native", "--scenario", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(run.err, "twinholster_runner: " + file.string() +
                         ": /peds/0/carries/0: unknown weapon \"WEAPON_REVOLVER_CATLEMAN\" (not "
                         "registered under /weapons)\n");
}

// Checked before anything is played, the recording build's run too: no output is a file the run
// reads, nor the other output, however each is spelled.
TEST(RunnerTest, RefusesAnOutputThatIsAnotherFileOfTheRunWithStatus2) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string out = (folder / ("outputs_" + std::to_string(::getpid()) + ".txt")).string();
  const std::string outOtherwise =
      (folder / "." / ("outputs_" + std::to_string(::getpid()) + ".txt")).string();
  const std::string both =
      ": is given to both --svg and --record; each output needs a file of its own\n";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"the chart and the trace in one file",
       {"--svg", out, "--record", out},
       "twinholster_runner: " + out + both},
      {"the same file, spelled otherwise",
       {"--svg", out, "--record", outOtherwise},
       "twinholster_runner: " + outOtherwise + both},
      {"the trace over the scenario",
       {"--scenario", kTown, "--record", kTown},
       "twinholster_runner: " + kTown + ": is the scenario file itself\n"},
  };
  for (const auto& c : cases) {
    const Finished run = runRunner(c.args);
    EXPECT_EQ(run.status, 2) << c.what;
    EXPECT_THAT(run.out, IsEmpty()) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
}

struct ArgumentCase {
  std::vector<std::string> args;
  std::string error;  // empty: accepted
};

TEST(OptionsTest, TakesEachOptionAndRefusesWhatItCannotTake) {
  const ArgumentCase cases[] = {
      {{}, ""},
      {{"--scenario", "a.json", "--ticks", "7", "--log", "--svg", "b.svg", "--native"}, ""},
      {{"--ticks", "100000"}, ""},
      {{"--ticks"}, "--ticks needs a value"},
      {{"--ticks", "0"}, "--ticks takes a whole number from 1 to 100000, not \"0\""},
      {{"--ticks", "-4"}, "--ticks takes a whole number from 1 to 100000, not \"-4\""},
      {{"--ticks", "12x"}, "--ticks takes a whole number from 1 to 100000, not \"12x\""},
      {{"--ticks", "100001"}, "--ticks takes a whole number from 1 to 100000, not \"100001\""},
      {{"--scenario"}, "--scenario needs a value"},
      {{"--svg", ""}, "--svg needs a value"},
      {{"--record"}, "--record needs a value"},
      {{"--record", "t.txt", "--native"},
       "--record plays twinholster-trace.asi under Wine: it goes with neither --native nor "
       "--replay"},
      {{"--replay", "t.trace", "--record", "t.txt"},
       "--record plays twinholster-trace.asi under Wine: it goes with neither --native nor "
       "--replay"},
      {{"--record", "t.txt", "--svg", "c.svg", "--log"}, ""},
      {{"--replay", "t.trace", "--scenario", "a.json"},
       "--replay plays a trace, not a scenario: give one of --replay and --scenario"},
      {{"--replay", "t.trace", "--ticks", "3"}, ""},
      {{"--town"}, "unknown argument \"--town\""},
      {{"town.json"}, "unknown argument \"town.json\""},
      // What is echoed of an argument is escaped: no byte of it can work the terminal.
      {{"\x1B[2J\x07"}, "unknown argument \"\\x1B[2J\\x07\""},
      {{"--ticks", "3\x1B[2J"}, "--ticks takes a whole number from 1 to 100000, not \"3\\x1B[2J\""},
      {{"--svg", "--\x1B[2J"},
       "--svg needs a value, not the option --\\x1B[2J (a file of that name is ./--\\x1B[2J)"},
      {{"--ticks", "3", "--ticks", "4"}, "--ticks is given twice"},
      {{"--scenario", "a.json", "--log", "--scenario", "a.json"}, "--scenario is given twice"},
      {{"--log", "--native", "--log"}, "--log is given twice"},
      {{"-h", "--help"}, "-h and --help are one option, given twice"},
      {{"--help", "-h"}, "--help and -h are one option, given twice"},
      {{"-h", "-h"}, "-h is given twice"},
      // An option where a value goes is the value left out; a file so named is ./--log.
      {{"--svg", "--log", "--log"},
       "--svg needs a value, not the option --log (a file of that name is ./--log)"},
      {{"--svg", "./--log", "--log"}, ""},
  };
  for (const ArgumentCase& c : cases) {
    runner::Options options;
    std::string error;
    EXPECT_EQ(runner::parseOptions(c.args, options, error), c.error.empty()) << c.error;
    EXPECT_EQ(error, c.error);
  }
  runner::Options options;
  std::string error;
  ASSERT_TRUE(runner::parseOptions(cases[1].args, options, error));
  EXPECT_EQ(options.scenario, "a.json");
  EXPECT_EQ(options.ticks, 7);
  EXPECT_TRUE(options.log);
  EXPECT_EQ(options.svg, "b.svg");
  EXPECT_TRUE(options.native);
}

TEST(RunnerTest, HelpNamesEveryOption) {
  const Finished run = runRunner({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_THAT(run.err, IsEmpty());
  for (const char* option : {"--scenario FILE", "--replay TRACE", "--ticks N", "--log",
                             "--svg FILE", "--native", "--record TRACE", "-h, --help"}) {
    EXPECT_THAT(run.out, HasSubstr(option));
  }
}

// Help that cannot be written is a failed run, said as every failed write is.
TEST(RunnerTest, HelpThatCannotBeWrittenExits1AndSaysWhy) {
  const struct {
    const char* what;
    std::string shellTail;
    std::string err;
  } cases[] = {
      {"a full disk", " >/dev/full",
       "twinholster_runner: standard output: No space left on device\n"},
      {"a closed standard output", " >&-",
       "twinholster_runner: standard output: Bad file descriptor\n"},
  };
  for (const auto& c : cases) {
    const Finished run = runRunner({"--help"}, c.shellTail);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
}

TEST(RunnerTest, RefusesAnOptionGivenTwiceWithStatus2) {
  const Finished run = runRunner({"--native", "--ticks", "3", "--ticks", "4"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(run.err, "twinholster_runner: --ticks is given twice (see --help)\n");
}

}  // namespace
}  // namespace twinholster::testing
