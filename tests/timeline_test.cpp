// The timeline's reading of logs the bundled town never produces: calls that fit nowhere,
// the summary's arithmetic, and a chart that stays well-formed whatever the peds are called.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/svg_chart.h"
#include "runner/timeline.h"

namespace twinholster::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

sim::LoggedCall host(int tick, std::string name, std::string text = {}, std::uint64_t result = 0) {
  return sim::LoggedCall{tick, std::move(name), {}, std::move(text), result, false, std::nullopt};
}

sim::LoggedCall native(int tick, std::string name, std::vector<std::uint64_t> words,
                       std::uint64_t result = 0) {
  return sim::LoggedCall{tick, std::move(name), std::move(words), {}, result, true, std::nullopt};
}

runner::Scenario onePed(std::string name = "ped") {
  runner::Scenario scenario;
  runner::DeclaredPed ped;
  ped.handle = 7;
  ped.name = std::move(name);
  scenario.peds.push_back(ped);
  return scenario;
}

std::vector<std::string> whats(const runner::Timeline& timeline) {
  std::vector<std::string> out;
  for (const runner::TimelineLine& line : timeline.lines)
    out.push_back(line.subject + ": " + line.what);
  return out;
}

TEST(TimelineTest, CallsThatFitNowhereAreReportedNotSkipped) {
  const std::vector<sim::LoggedCall> log = {
      host(1, "worldGetAllPeds", "7", 1),
      native(1, "playerPed", {}, 1),
      native(1, "isEntityDead", {7}, 0),
      native(1, "isPedHuman", {7}, 1),
      native(1, "isEntityDead", {7}, 0),
      native(1, "doesEntityExist", {7}, 1),
      native(1, "pedComponentsReady", {7}, 0),
      native(1, "setPedAttribute", {7, 116, 1}),  // no visit of a searching ped sets attributes
      host(1, "scriptWait"),
      native(2, "giveWeaponToPed", {7}),  // outside any tick's listing
  };
  const runner::Timeline timeline = runner::readTimeline(log, onePed(), 2);
  const auto lines = whats(timeline);
  EXPECT_THAT(lines, Contains("ped 7: searching: its components are not ready yet"));
  EXPECT_THAT(lines, Contains("plugin: unexpected call setPedAttribute(7,116,1)"));
  EXPECT_THAT(lines, Contains("plugin: unexpected call giveWeaponToPed(7)"));
}

TEST(TimelineTest, SummaryCountsNativesPerTickWithAnEvenMedian) {
  std::vector<sim::LoggedCall> log;
  const int nativesInTick[] = {3, 1, 10, 2};
  for (int tick = 1; tick <= 4; ++tick) {
    log.push_back(host(tick, "worldGetAllPeds", "7", 1));
    log.push_back(native(tick, "playerPed", {}, 7));  // the one listed ped is the player's
    for (int n = 1; n < nativesInTick[tick - 1]; ++n)
      log.push_back(native(tick, "playerPed", {}, 7));
    log.push_back(host(tick, "scriptWait"));
  }
  const runner::Timeline timeline = runner::readTimeline(log, onePed(), 4);
  EXPECT_EQ(timeline.summary.leastNatives, 1);
  EXPECT_EQ(timeline.summary.mostNatives, 10);
  EXPECT_DOUBLE_EQ(timeline.summary.medianNatives, 2.5);
  EXPECT_EQ(timeline.summary.pedsSeen, 1);
  EXPECT_EQ(timeline.summary.pedsTracked, 0);
  EXPECT_THAT(runner::formatSummary(timeline.summary),
              HasSubstr("native calls per tick: least 1, median 2.5, most 10"));
}

TEST(SvgChartTest, NamesAreEscapedAndEachRunOfOneStateIsOneBox) {
  const std::vector<sim::LoggedCall> log = {
      host(1, "worldGetAllPeds", "7", 1),      native(1, "playerPed", {}, 1),
      native(1, "isEntityDead", {7}, 0),       native(1, "isPedHuman", {7}, 1),
      native(1, "isEntityDead", {7}, 0),       native(1, "doesEntityExist", {7}, 1),
      native(1, "pedComponentsReady", {7}, 0), host(1, "scriptWait"),
      host(2, "worldGetAllPeds", "7", 1),      native(2, "playerPed", {}, 1),
      native(2, "isEntityDead", {7}, 0),       native(2, "isPedHuman", {7}, 1),
      native(2, "isEntityDead", {7}, 1),       host(2, "scriptWait"),
  };
  const runner::Timeline timeline = runner::readTimeline(log, onePed("Bill & Ted <\"x\">"), 4);
  const std::string svg = runner::svgChart(timeline);
  EXPECT_THAT(svg, HasSubstr("ped 7  Bill &amp; Ted &lt;&quot;x&quot;&gt;"));
  EXPECT_THAT(svg, Not(HasSubstr("<\"x\">")));
  // Searching at tick 1, dropped from tick 2 on: two boxes in the ped's row.
  EXPECT_THAT(svg, HasSubstr("ticks 1-1: searching"));
  EXPECT_THAT(svg, HasSubstr("ticks 2-4: dropped"));
  EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

}  // namespace
}  // namespace twinholster::testing
