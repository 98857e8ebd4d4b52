// The one formatter of log lines: each kind of record as --log shows it, and text from the
// plugin or a trace shown so that no byte of it can act on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/call_log.h"

namespace twinholster::testing {
namespace {

// Checks two functions on values filled in by hand: printable turns text into a form with no raw
// control byte, and formatCall builds one whole line from a record, whose text shows the same
// escapes. Control bytes and 0x7F become \x and two upper-case hex digits, and quotes and
// backslashes gain a backslash, so text cannot close the quotes that a line puts around it.
// Nothing is played here, so the expected strings alone pin the line format.
TEST(CallLogTest, ShowsTextWithControlBytesQuotesAndBackslashesEscaped) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"WEAPON_REVOLVER_CATTLEMAN", "WEAPON_REVOLVER_CATTLEMAN"},
      {"A\nB", "A\\x0AB"},
      {"\x1b[31mRED", "\\x1B[31mRED"},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {std::string("\0\x7F", 2), "\\x00\\x7F"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // letters beyond ASCII stay as they are
  };
  for (const auto& c : cases) EXPECT_EQ(sim::printable(c.text), c.shown) << c.shown;

  sim::LoggedCall named;
  named.tick = 3;
  named.call = sim::Call::weaponNameOf;
  named.setWords(std::vector<std::uint64_t>{0x169F59F7});
  named.text = "BOW\nLINE";
  named.result = 1;
  EXPECT_EQ(sim::formatCall(named), "tick 3  weaponNameOf(0x169F59F7) \"BOW\\x0ALINE\" -> 1");
  // The text stays set while the result drops to 0: the result decides that (null) is shown, not
  // an empty text.
  named.result = 0;
  EXPECT_EQ(sim::formatCall(named), "tick 3  weaponNameOf(0x169F59F7) \"(null)\" -> 0");
}

TEST(CallLogTest, FormatsEachKindOfRecordFromItsFields) {
  sim::LoggedCall registered;
  registered.call = sim::Call::scriptRegister;
  registered.module = sim::Identity::other;
  registered.moduleAddress = 0x7FF612340000;
  sim::LoggedCall listing;
  listing.tick = 1;
  listing.call = sim::Call::worldGetAllPeds;
  listing.setWords(std::vector<std::uint64_t>{1024});
  // Handles are shown signed and in listing order, so -2 must not come out as a large unsigned
  // number.
  listing.listed = {101, -2};
  listing.result = 2;
  sim::LoggedCall component;
  component.tick = 1;
  component.call = sim::Call::pedComponentAt;
  component.setWords(std::vector<std::uint64_t>{101, 1, 0, 0, 0, 0});
  // Of the four out values only the first reaches the line, in hex; 1, 2 and 3 are left out.
  component.out = {0x9E6BDFDF, 1, 2, 3};
  sim::LoggedCall unregistered;
  unregistered.tick = 12;
  unregistered.call = sim::Call::keyboardHandlerUnregister;
  unregistered.handler = sim::Identity::other;
  EXPECT_EQ(sim::formatCall(registered),
            "tick 0  scriptRegister() \"module 0x7FF612340000, script\" -> 0");
  EXPECT_EQ(sim::formatCall(listing), "tick 1  worldGetAllPeds(1024) \"101 -2\" -> 2");
  EXPECT_EQ(sim::formatCall(component),
            "tick 1  pedComponentAt(101,1,0,0,0,0) -> 0 out 0x9E6BDFDF");
  EXPECT_EQ(sim::formatCall(unregistered),
            "tick 12  keyboardHandlerUnregister() \"other handler\" -> 0");
}

}  // namespace
}  // namespace twinholster::testing
