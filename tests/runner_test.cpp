// The runner as a person runs it: the bundled town played to its end, in the native build and
// with twinholster.asi under Wine, checked against what the rules say must happen there; and
// the command line, which refuses what it cannot take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "runner/options.h"

namespace twinholster::testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kRunner = TWINHOLSTER_RUNNER;
const std::string kTown = TWINHOLSTER_SOURCE_DIR "/scenarios/town.json";
const std::filesystem::path kWindowsRunner =
    std::filesystem::path(TWINHOLSTER_WINDOWS_BUILD_DIR) / "twinholster_runner.exe";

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

Finished runRunner(const std::vector<std::string>& args) {
  const std::filesystem::path err = std::filesystem::temp_directory_path() /
                                    ("runner_test_" + std::to_string(::getpid()) + ".err");
  std::string command = quoted(kRunner);
  for (const std::string& arg : args) {
    command.push_back(' ');
    command.append(quoted(arg));
  }
  command.append(" 2>");
  command.append(quoted(err.string()));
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

// "tick  3  ped 104  armed ..." as "3 104 armed ...", for the lines that tell the outcome.
std::vector<std::string> outcomes(const std::string& timeline) {
  static const std::regex line(R"(^tick +(\d+) +ped (-?\d+) +(.*)$)");
  static const std::regex outcome(R"(^(tracked|armed|lost|dropped|nothing valid).*)");
  std::vector<std::string> out;
  std::istringstream in(timeline);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (std::regex_match(text, m, line) && std::regex_match(m[3].str(), outcome)) {
      out.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
  }
  return out;
}

const char* const kAttributes = "  attributes 116=1 54=0 91=0";

std::string armed(const std::string& first, const std::string& second) {
  return "armed  " + first + " at 2, " + second + " at 3" + kAttributes;
}

std::string armedAgain(const std::string& first, const std::string& second) {
  return "armed again  " + first + " at 2, " + second + " at 3" + kAttributes;
}

// Worked out from the rules, not from a run: discovery tracks alive human peds other than the
// player's, in listing order; each tick's arming pass visits them in that order.
std::vector<std::string> expectedTownOutcomes() {
  const std::string cattleman = "WEAPON_REVOLVER_CATTLEMAN";
  const std::string cattlemanDual = "WEAPON_REVOLVER_CATTLEMAN_DUALWIELD";
  const std::string schofield = "WEAPON_REVOLVER_SCHOFIELD";
  const std::string schofieldDual = "WEAPON_REVOLVER_SCHOFIELD_DUALWIELD";
  const std::string volcanic = "WEAPON_PISTOL_VOLCANIC";
  const std::string volcanicDual = "WEAPON_PISTOL_VOLCANIC_DUALWIELD";
  const std::string carbine = "WEAPON_REPEATER_CARBINE";
  const std::string doubleAction = "WEAPON_REVOLVER_DOUBLEACTION";
  return {
      // 100 is the player's, 111 a horse, 113 already dead: none of them is tracked.
      "1 101 tracked",
      "1 102 tracked",
      "1 103 tracked",
      "1 104 tracked",
      "1 105 tracked",
      "1 106 tracked",
      "1 107 tracked",
      "1 108 tracked",
      "1 109 tracked",
      "1 110 tracked",
      "1 101 " + armed(cattleman, cattlemanDual),
      // No counterpart registered: the carried weapon at both attach points.
      "1 102 " + armed(carbine, carbine) + "  (" + carbine + "_DUALWIELD is no valid weapon)",
      // The marker taken off gives the counterpart.
      "1 103 " + armed(volcanicDual, volcanic),
      // 104's components are not ready until tick 4; 106 and 108 wear no holster belt.
      "1 105 " + armed("WEAPON_PISTOL_MAUSER", "WEAPON_PISTOL_MAUSER_DUALWIELD") +
          "  (carried in the fallback slot)",
      "1 107 nothing valid to give: neither WEAPON_KIT_CAMERA nor WEAPON_KIT_CAMERA_DUALWIELD is "
      "a valid weapon; it tries again every other tick",
      // A counterpart registered as invalid counts as none.
      "1 109 " + armed(doubleAction, doubleAction) + "  (" + doubleAction +
          "_DUALWIELD is no valid weapon)",
      "1 110 " + armed(cattleman, cattlemanDual),
      // Appears and is listed twice: one record, armed the tick it is first seen.
      "3 112 tracked",
      "3 112 " + armed(schofield, schofieldDual),
      "4 104 " + armed(schofield, schofieldDual),
      "5 101 lost " + cattlemanDual,
      "6 101 " + armedAgain(cattleman, cattlemanDual),
      // Side by side on the list: both dropped in one pass.
      "6 109 dropped (dead)",
      "6 110 dropped (gone)",
      // The listing is empty, yet the arming pass still visits every record.
      "7 107 dropped (dead)",
      // The last record of the list.
      "8 112 dropped (dead)",
      // 105 becomes the player's ped and stays on the list; 100 is no longer the player's.
      "9 100 tracked",
      "9 100 " + armed(schofield, schofieldDual),
      "10 103 lost " + volcanic,
      "11 103 " + armedAgain(volcanicDual, volcanic),
  };
}

// Native calls per tick, counted from the raw log: every line that is no host call.
std::vector<int> nativesPerTick(const std::string& log, int ticks) {
  static const std::regex line(R"(^tick (\d+)  (\w+)\(.*$)");
  static const std::regex hostCall(
      "scriptRegister|scriptUnregister|keyboardHandlerRegister|keyboardHandlerUnregister|"
      "scriptWait|worldGetAllPeds|keyboardMessage");
  std::vector<int> counts(static_cast<std::size_t>(ticks), 0);
  std::istringstream in(log);
  for (std::string text; std::getline(in, text);) {
    std::smatch m;
    if (!std::regex_match(text, m, line) || std::regex_match(m[2].str(), hostCall)) continue;
    const int tick = std::stoi(m[1].str());
    if (tick >= 1 && tick <= ticks) ++counts[static_cast<std::size_t>(tick - 1)];
  }
  return counts;
}

enum class Binding { native, wine };

void PrintTo(Binding binding, std::ostream* out) {
  *out << (binding == Binding::native ? "the in-process build" : "twinholster.asi under Wine");
}

class TownTest : public ::testing::TestWithParam<Binding> {
 protected:
  void SetUp() override {
    if (GetParam() == Binding::wine && !std::filesystem::exists(kWindowsRunner)) {
      GTEST_SKIP() << "no Windows build yet (" << kWindowsRunner.string()
                   << "); the native run is checked alone";
    }
  }
  // The binding's flag; the Wine run is the runner's default.
  std::vector<std::string> with(std::vector<std::string> args) const {
    if (GetParam() == Binding::native) args.insert(args.begin(), "--native");
    return args;
  }
};

TEST_P(TownTest, ArmsRearmsAndDropsEachPedAsTheRulesSay) {
  const Finished run = runRunner(with({}));
  ASSERT_EQ(run.status, 0) << run.err;
  // Under Wine the first run may say that it set up Wine's prefix; nothing else is expected.
  if (GetParam() == Binding::native) {
    EXPECT_THAT(run.err, IsEmpty());
  }
  EXPECT_THAT(outcomes(run.out), ElementsAreArray(expectedTownOutcomes()));
  EXPECT_THAT(run.out,
              HasSubstr("tick  2  key 72   pressed and released (the plugin made no host call)"));
  EXPECT_THAT(
      run.out,
      HasSubstr("tick  9  ped 105  is now the player's ped; it stays on the plugin's list"));
  EXPECT_THAT(run.out,
              HasSubstr("summary: 12 ticks, 14 peds seen, 12 tracked, 9 armed, 2 re-armed, "
                        "4 dropped\n"));
}

TEST_P(TownTest, SummaryCountsTheNativesTheLogShows) {
  const Finished timeline = runRunner(with({}));
  const Finished log = runRunner(with({"--log"}));
  ASSERT_EQ(timeline.status, 0) << timeline.err;
  ASSERT_EQ(log.status, 0) << log.err;
  std::vector<int> counts = nativesPerTick(log.out, 12);
  std::sort(counts.begin(), counts.end());
  const double median = (counts[5] + counts[6]) / 2.0;
  std::ostringstream expected;
  expected << "native calls per tick: least " << counts.front() << ", median " << median
           << ", most " << counts.back() << "\n";
  EXPECT_THAT(timeline.out, HasSubstr(expected.str()));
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

INSTANTIATE_TEST_SUITE_P(Bindings, TownTest, ::testing::Values(Binding::native, Binding::wine),
                         [](const auto& param) {
                           return param.param == Binding::native ? "Native" : "Wine";
                         });

// One simulator, two bindings: the .asi under Wine must make exactly the native build's calls.
TEST(TownUnderWineTest, TimelineAndLogMatchTheNativeRunByteForByte) {
  if (!std::filesystem::exists(kWindowsRunner)) {
    GTEST_SKIP() << "no Windows build yet (" << kWindowsRunner.string() << ")";
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--log"}}) {
    std::vector<std::string> native = args;
    native.insert(native.begin(), "--native");
    const Finished fromWine = runRunner(args);
    const Finished fromNative = runRunner(native);
    ASSERT_EQ(fromWine.status, 0) << fromWine.err;
    ASSERT_EQ(fromNative.status, 0) << fromNative.err;
    EXPECT_EQ(fromWine.out, fromNative.out);
  }
}

TEST(RunnerTest, WithoutTheWindowsBuildTheDefaultRunSaysSo) {
  if (std::filesystem::exists(kWindowsRunner)) GTEST_SKIP() << "the Windows build is there";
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
