// The runner as a person runs it: the bundled town played to its end, in the native build and
// with twinholster.asi under Wine, the two alike byte for byte; and the command line, which
// refuses what it cannot take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runner/options.h"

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

// Runs the runner with these arguments; shellTail may redirect its standard input or output.
Finished runRunner(const std::vector<std::string>& args, const std::string& shellTail = {}) {
  const std::filesystem::path err = std::filesystem::temp_directory_path() /
                                    ("runner_test_" + std::to_string(::getpid()) + ".err");
  std::string command = quoted(kRunner);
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
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.out.append(buffer, n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(err);
  run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    if (GetParam() == Binding::wine && !std::filesystem::exists(kWindowsPlayer)) {
      GTEST_SKIP() << "no Windows build yet (" << kWindowsPlayer.string()
                   << "); the native run is checked alone";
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
  EXPECT_THAT(
      run.out,
      HasSubstr("tick  9  ped 105  is now the player's ped; it stays on the plugin's list"));
  EXPECT_THAT(run.out,
              HasSubstr("summary: 12 ticks, 14 peds seen, 12 tracked, 9 armed, 2 re-armed, "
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
  std::ifstream in(svg);
  const std::string chart((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
};

// The same statuses and words whichever build plays: files are the Linux runner's to handle.
TEST_P(TownTest, OutputsAreCheckedBeforeTheRunAndFailedWritesSayWhy) {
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
      {"a chart that cannot be written",
       {"--svg", "/dev/full"},
       " >/dev/null",
       1,
       "twinholster_runner: /dev/full: cannot be written: No space left on device\n"},
      {"standard output on a full disk",
       {},
       " >/dev/full",
       1,
       "twinholster_runner: standard output: No space left on device\n"},
      {"the scenario on standard input", {"--scenario", "-"}, " <" + quoted(kTown), 0, ""},
  };
  for (const OutputCase& c : cases) {
    const Finished run = runRunner(with(c.args), c.shellTail);
    EXPECT_EQ(run.status, c.status) << c.what;
    // Under Wine the first run may also say that it set up Wine's prefix.
    if (c.status != 0 || GetParam() == Binding::native) {
      EXPECT_EQ(run.err, c.err) << c.what;
    }
  }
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
  if (!std::filesystem::exists(kWindowsPlayer)) {
    GTEST_SKIP() << "no Windows build yet (" << kWindowsPlayer.string() << ")";
  }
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

TEST(RunnerTest, WithoutTheWindowsBuildTheDefaultRunSaysSo) {
  if (std::filesystem::exists(kWindowsPlayer)) GTEST_SKIP() << "the Windows build is there";
  const Finished run = runRunner({});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_THAT(run.err, HasSubstr("the Windows build is not there yet"));
  EXPECT_THAT(run.err, HasSubstr("--native"));
}

TEST(RunnerTest, RefusesABadScenarioFileByNameWithStatus2) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("bad_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file) << R"({"peds": [{"handle": 101, "firstSlot": "WEAPON_REVOLVER_CATLEMAN"}]})";
  const Finished run = runRunner({"--native", "--scenario", file.string()});
  std::filesystem::remove(file);
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.out, IsEmpty());
  EXPECT_EQ(run.err, file.string() +
                         ": /peds/0/firstSlot: unknown weapon \"WEAPON_REVOLVER_CATLEMAN\" (not "
                         "registered under /weapons)\n");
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
      {{"--town"}, "unknown argument \"--town\""},
      {{"town.json"}, "unknown argument \"town.json\""},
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
  for (const char* option :
       {"--scenario FILE", "--ticks N", "--log", "--svg FILE", "--native", "--help"}) {
    EXPECT_THAT(run.out, HasSubstr(option));
  }
}

}  // namespace
}  // namespace twinholster::testing
