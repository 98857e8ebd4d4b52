// The one line of a call: each kind of record as the log and a trace write it, read back into the
// same record, and every other spelling refused with what is wrong; and the one escaper, which
// lets no control byte through.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "calls/call_line.h"
#include "calls/printable.h"

namespace twinholster::testing {
namespace {

using ::testing::HasSubstr;

// Quotes and backslashes are escaped along with the control bytes, because a call's line puts text
// between quotes and the reader must find where it ends. Well-formed UTF-8 outside the control
// ranges passes through unchanged.
TEST(PrintableTest, EscapesEveryControlByteAndNothingAPersonReads) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"WEAPON_REVOLVER_CATTLEMAN", "WEAPON_REVOLVER_CATTLEMAN"},
      {"A\nB", "A\\x0AB"},
      {"\x1b[31mRED", "\\x1B[31mRED"},
      {"say \"hi\" \\ bye", "say \\\"hi\\\" \\\\ bye"},
      {std::string("\0\x7F", 2), "\\x00\\x7F"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xAB", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xAB"},
      // C1 controls, U+0080 to U+009F, are as dangerous to a terminal as C0 ones.
      {"\xC2\x9B"
       "31m",
       "\\xC2\\x9B31m"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\xC2\\x80\\xC2\\x9F\xC2\xA0"},
      // Bytes that are no UTF-8: a lone continuation, a cut sequence, an overlong form, a
      // surrogate, a bare 8-bit C1 byte.
      {"\x80", "\\x80"},
      {"\xE2\x82", "\\xE2\\x82"},
      {"\xC0\xAF", "\\xC0\\xAF"},
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"\x9B", "\\x9B"},
  };
  // A failing case is named by its escaped form, so the message itself puts no raw control byte on
  // the terminal.
  for (const auto& c : cases) EXPECT_EQ(calls::printable(c.text), c.shown) << c.shown;
}

// The one walker of UTF-8 that the escaper, the messages' cuts and the chart's labels share.
TEST(PrintableTest, ReadsEachWellFormedCharacterWholeAndNoOther) {
  // A length of 0 means that no well-formed character starts there. C0 AF and E0 80 AF would both
  // decode to 0x2F, a plain slash that has a one-byte form; ED A0 80 would be the surrogate
  // U+D800, and F4 90 80 80 would be U+110000, one past the last code point.
  const struct {
    std::string text;
    std::size_t length;
    char32_t point;
  } cases[] = {
      {"A", 1, U'A'},
      {std::string(1, '\0'), 1, 0},
      {"\x7F", 1, 0x7F},
      {"\xC2\x9B", 2, 0x9B},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x94\xAB", 4, 0x1F52B},
      {"\x80", 0, 0},              // a continuation
      {"\xE2\x82", 0, 0},          // cut short
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past U+10FFFF
      {"\xC3"
       "A",
       0, 0},  // a lead without its continuation
  };
  for (const auto& c : cases) {
    // Reads at offset 0 only. The x after C3 A9 checks that the reader stops at the end of the
    // character and not at the end of the text.
    const calls::Character read = calls::characterAt(c.text, 0);
    EXPECT_EQ(read.length, c.length) << calls::printable(c.text);
    // The code point is compared only for a character that was read; for a refused one the table's
    // 0 is just a filler.
    if (c.length != 0) {
      EXPECT_EQ(read.point, c.point) << calls::printable(c.text);
    }
  }
}

// Sets the caller to the home of the kind, the one a line leaves unsaid. A test that wants a from
// at the end of the line has to change the caller afterwards.
calls::Call record(std::int64_t tick, calls::CallKind kind, std::vector<std::uint64_t> words) {
  calls::Call call;
  call.restart(tick, kind, calls::homeOf(kind));
  call.setWords(words);
  return call;
}

// Each record written, then read back into a record that writes the same line.
TEST(CallLineTest, WritesEachKindOfRecordAndReadsItBack) {
  // These arrays are declared ahead of the cases, so they outlive the records that are given them.
  const std::int32_t listed[] = {101, -2};
  const std::int32_t beyond[] = {300};
  std::vector<std::pair<calls::Call, std::string>> cases;
  // Takes the record by value, so one record can be changed and added again below, and each case
  // keeps the fields it had when it was added.
  auto add = [&cases](calls::Call call, std::string line) { cases.emplace_back(call, line); };

  calls::Call registered = record(0, calls::CallKind::scriptRegister, {});
  registered.module = calls::Identity::own;
  add(registered, "tick 0  scriptRegister(own module)");
  registered.module = calls::Identity::other;
  registered.moduleAddress = 0x7FF612340000;
  add(registered, "tick 0  scriptRegister(module 0x7FF612340000)");
  // A module, an out-value and a word of a native called with the wrong count are words: below
  // 0x10000 in decimal, from it in hex.
  registered.moduleAddress = 0xFFFF;
  add(registered, "tick 0  scriptRegister(module 65535)");
  registered.moduleAddress = 0x10000;
  add(registered, "tick 0  scriptRegister(module 0x10000)");
  calls::Call handler = record(13, calls::CallKind::keyboardHandlerUnregister, {});
  handler.handler = calls::Identity::other;
  add(handler, "tick 13  keyboardHandlerUnregister(other handler)");
  add(record(1, calls::CallKind::scriptStart, {}), "tick 1  scriptStart()");
  // The fourth word, 0xFFFFFFFF, is written -1 because that parameter is signed.
  add(record(2, calls::CallKind::keyboardMessage, {72, 1, 0, 0xFFFFFFFF, 0, 1, 1}),
      "tick 2  keyboardMessage(72, 1, 0, -1, 0, 1, 1)");
  add(record(1, calls::CallKind::scriptWait, {0}), "tick 1  scriptWait(0)");
  // The same 32 bits as the -1 of the keyboard message, but the wait is unsigned and so reads
  // 4294967295. The type of the parameter decides the spelling, not the word.
  add(record(1, calls::CallKind::scriptWait, {0xFFFFFFFF}), "tick 1  scriptWait(4294967295)");

  calls::Call listing = record(1, calls::CallKind::worldGetAllPeds, {1024});
  listing.result = 2;
  listing.listed = listed;
  add(listing, "tick 1  worldGetAllPeds(1024) -> 2 [101 -2]");
  // A count of -1 with nothing listed still writes its empty brackets, and the handles beyond
  // follow in brackets of their own. With none beyond, as in the case before, that part is left
  // out.
  listing.result = 0xFFFFFFFF;
  listing.listed = {};
  listing.beyond = beyond;
  add(listing, "tick 1  worldGetAllPeds(1024) -> -1 [] beyond [300]");

  // A handle is signed, so the word 0xFFFFFFFE is written -2.
  calls::Call dead = record(4, calls::CallKind::isEntityDead, {0xFFFFFFFE});
  dead.result = 0xDEADBEEF00000001;  // a high half of junk is shown whole
  add(dead, "tick 4  isEntityDead(-2) -> 0xDEADBEEF00000001");
  // This is -2 widened to 64 bits, a different word from the 0xFFFFFFFE above. It is written whole
  // in hex, because if both were written -2 the reader could not tell which one was recorded.
  calls::Call signExtended = record(4, calls::CallKind::isEntityDead, {0xFFFFFFFFFFFFFFFE});
  add(signExtended, "tick 4  isEntityDead(0xFFFFFFFFFFFFFFFE) -> 0");

  calls::Call named = record(3, calls::CallKind::weaponNameOf, {0x169F59F7});
  // For a native that returns text, the result only says whether there was any: nonzero writes the
  // quoted text, and 0 writes null. The newline in the name comes out as \x0A, so the record stays
  // on one line.
  named.result = 1;
  named.text = "BOW\nLINE";
  add(named, "tick 3  weaponNameOf(0x169F59F7) -> \"BOW\\x0ALINE\"");
  named.result = 0;
  named.text = {};
  add(named, "tick 3  weaponNameOf(0x169F59F7) -> null");
  // Here the text belongs to the argument. The word 1 stands for a string that was passed and 0
  // for a null one, so no address appears in the line.
  calls::Call hashed = record(3, calls::CallKind::hashOfName, {1});
  hashed.text = "ADD_REASON_DEFAULT";
  hashed.result = 0x2CD419DC;
  add(hashed, "tick 3  hashOfName(\"ADD_REASON_DEFAULT\") -> 0x2CD419DC");
  add(record(3, calls::CallKind::hashOfName, {0}), "tick 3  hashOfName(null) -> 0");

  // The last four words are out pointers, 1 for one that was passed and 0 for null. The third of
  // them is null here and takes no slot.
  calls::Call component = record(1, calls::CallKind::pedComponentAt, {101, 1, 1, 1, 0, 1});
  component.result = 1;
  // Values fill the slots in the order of the pointers that are not null: the fourth pointer's
  // value sits in slot 2, slot 3 is unused, and the line shows three values.
  component.out = {0x9E6BDFDF, 1, 0xFFFFFFFF22222222, 0};
  add(component,
      "tick 1  pedComponentAt(101, 1, out, out, null, out) -> 1 out 0x9E6BDFDF 1 "
      "0xFFFFFFFF22222222");
  // The eighth and ninth parameters are floats: 0x3F000000 is exactly 0.5 and 0x3F800000 exactly
  // 1, so both get a short decimal form.
  add(record(1, calls::CallKind::giveWeaponToPed,
             {101, 0x169F59F7, 100, 0, 1, 2, 0, 0x3F000000, 0x3F800000, 0x2CD419DC, 0, 0, 0}),
      "tick 1  giveWeaponToPed(101, 0x169F59F7, 100, 0, 1, 2, 0, 0.5, 1, 0x2CD419DC, 0, 0, 0) -> "
      "0");
  // Floats that have no short exact form, or no value, are written as their bits.
  add(record(1, calls::CallKind::giveWeaponToPed,
             {1, 0, 0, 0, 0, 0, 0, 0x3DCCCCCD, 0x80000000, 0, 0, 0, 0}),
      "tick 1  giveWeaponToPed(1, 0, 0, 0, 0, 0, 0, 0x3DCCCCCD, 0x80000000, 0, 0, 0, 0) -> 0");
  // 0xBF400000 is exactly -0.75 and gets its decimal form, while 0x7FC00000 is a NaN and keeps its
  // bits. In the case before, 0x3DCCCCCD is only the float nearest to 0.1, and 0x80000000 is
  // negative zero.
  add(record(1, calls::CallKind::giveWeaponToPed,
             {1, 0, 0, 0, 0, 0, 0, 0xBF400000, 0x7FC00000, 0, 0, 0, 0}),
      "tick 1  giveWeaponToPed(1, 0, 0, 0, 0, 0, 0, -0.75, 0x7FC00000, 0, 0, 0, 0) -> 0");
  // A native with the wrong number of arguments has nothing read through its words.
  add(record(1, calls::CallKind::hashOfName, {0x7FFE12345678, 2}),
      "tick 1  hashOfName(0x7FFE12345678, 2) -> 0");
  add(record(1, calls::CallKind::hashOfName, {0xFFFF, 0x10000}),
      "tick 1  hashOfName(65535, 0x10000) -> 0");
  // The words and the result stay as they were above; only the values change, to the two sides of
  // the limit between decimal and hex.
  component.out = {0xFFFF, 0x10000, 0, 0};
  add(component, "tick 1  pedComponentAt(101, 1, out, out, null, out) -> 1 out 65535 0x10000 0");
  calls::Call unknown = record(1, calls::CallKind::unknownNative, {1, 0x10000});
  // The hash of an unknown native is padded to 16 hex digits, leading zeros included, unlike the
  // other words in hex.
  unknown.hash = 0x00000000DEADBEEF;
  add(unknown, "tick 1  native 0x00000000DEADBEEF(1, 0x10000) -> 0");
  calls::Call fromHandler = record(2, calls::CallKind::playerPed, {});
  // The keyboard handler is not the usual caller of a native, so the line has to name it.
  fromHandler.from = calls::Context::keyboard;
  fromHandler.result = 100;
  add(fromHandler, "tick 2  playerPed() -> 100 from the keyboard handler");
  calls::Call fromLoader = record(0, calls::CallKind::isEntityDead, {101});
  fromLoader.from = calls::Context::loader;
  add(fromLoader, "tick 0  isEntityDead(101) -> 0 from the loader");
  calls::Call fromOutside = record(3, calls::CallKind::scriptWait, {0});
  fromOutside.from = calls::Context::outside;
  add(fromOutside, "tick 3  scriptWait(0) from outside any call");
  // The reverse case: a keyboard message is at home in the keyboard handler, so it is the script
  // that must be named here.
  calls::Call keyFromScript = record(2, calls::CallKind::keyboardMessage, {72, 1, 0, 0, 0, 1, 1});
  keyFromScript.from = calls::Context::script;
  add(keyFromScript, "tick 2  keyboardMessage(72, 1, 0, 0, 0, 1, 1) from the script");

  // Checks both directions. Comparing the records catches a field that was lost in reading, and
  // writing the line a second time catches a spelling that does not hold steady.
  for (const auto& [call, line] : cases) {
    EXPECT_EQ(calls::formatLine(call), line);
    // A new record, store and error for each line, so nothing from the last one can stand in for a
    // field the parser misses.
    calls::Call read;
    calls::LineStore store;
    std::string error;
    ASSERT_TRUE(calls::parseLine(line, read, store, error)) << line << ": " << error;
    EXPECT_TRUE(calls::sameCall(read, call)) << line;
    EXPECT_EQ(calls::formatLine(read), line);
  }
}

// Words a host record takes: its row's parameters that are not addresses.
std::vector<std::uint64_t> hostWords(calls::CallKind kind) {
  switch (kind) {
    case calls::CallKind::scriptWait:
      return {0xFFFFFFFF};
    case calls::CallKind::worldGetAllPeds:
      return {1024};
    case calls::CallKind::keyboardMessage:
      // The first four words are the largest their types hold: 32, 16, 8 and 32 bits. One more in
      // any of them would be refused by the parser as out of range.
      return {0xFFFFFFFF, 0xFFFF, 0xFF, 0xFFFFFFFF, 0, 1, 1};
    // Kinds that fall through here are tried with no words, so a new host call that takes some
    // needs a case of its own.
    default:
      return {};
  }
}

// Every kind of record, with as many words as its row takes and every field of its answer,
// from every caller: each reads back into the record it was written from.
TEST(CallLineTest, EveryKindFromEveryCallerReadsBackAsItWasWritten) {
  const std::int32_t listed[] = {101, -2};
  const std::int32_t beyond[] = {300};
  std::vector<calls::Call> shapes;
  // Walks the kinds by number, so a new one is tried without being listed here, as long as the
  // values run from 0 without gaps.
  for (std::size_t k = 0; k < calls::kCallKinds; ++k) {
    const auto kind = static_cast<calls::CallKind>(k);
    calls::Call call;
    call.restart(4, kind, calls::homeOf(kind));
    // A kind that is a native of the boundary takes its words from the row's parameter types; the
    // others take theirs from hostWords.
    if (const std::optional<boundary::Native> native = calls::nativeOf(kind)) {
      const boundary::NativeRow& row = boundary::rowOf(*native);
      std::vector<std::uint64_t> words;
      std::size_t outs = 0;
      for (std::size_t i = 0; i < row.argumentCount; ++i) {
        switch (row.arguments[i]) {
          case boundary::Kind::handle:
            words.push_back(0xFFFFFFFE);
            break;
          case boundary::Kind::hash:
            words.push_back(0x169F59F7);
            break;
          case boundary::Kind::float32:
            words.push_back(0x3F000000);
            break;
          case boundary::Kind::text:
            words.push_back(1);
            // Quotes and a newline in the text make the round trip pass through the escaper and
            // back.
            call.text = "WEAPON \"A\"\n";
            break;
          case boundary::Kind::out:
            words.push_back(1);
            // Slots are filled by counting the out parameters and not by argument position, so the
            // third one gets 0xFFFFFFFF00000002. The high half checks that the value is kept at
            // its full 64 bits.
            call.out[outs] = 0xFFFFFFFF00000000 + outs;
            ++outs;
            break;
          default:
            words.push_back(0xFFFFFFFF);
            break;
        }
      }
      call.setWords(words);
      // The top bit of the low half is set, which makes this the smallest int when the result is
      // signed and a large number when it is not.
      call.result = 0x80000000;
      // A record has a single text field, so a native that returned text and also took some would
      // have its argument's text replaced here.
      if (row.result == boundary::Kind::text) {
        call.result = 1;
        call.text = "BOW";
      }
    } else {
      call.setWords(hostWords(kind));
    }
    // An unknown native has no row to take words from, so its words, hash and result are set by
    // hand over whatever was set above.
    if (kind == calls::CallKind::unknownNative) {
      call.setWords(std::vector<std::uint64_t>{1, 0x10000});
      call.hash = 0x00000000DEADBEEF;
      call.result = 7;
    }
    if (kind == calls::CallKind::worldGetAllPeds) {
      call.result = 2;
      call.listed = listed;
      call.beyond = beyond;
    }
    // The own module is stored before an address is set, since its line has no place for one and
    // the address could not be read back. The other module, with its address, is left for the
    // common push at the end.
    if (kind == calls::CallKind::scriptRegister || kind == calls::CallKind::scriptUnregister) {
      call.module = calls::Identity::own;
      shapes.push_back(call);
      call.module = calls::Identity::other;
      call.moduleAddress = 0x7FF612340000;
    }
    if (kind == calls::CallKind::keyboardHandlerRegister ||
        kind == calls::CallKind::keyboardHandlerUnregister) {
      // Stores two of the three identities here; the third, other, goes in through the push that
      // ends the loop.
      for (const calls::Identity handler : {calls::Identity::own, calls::Identity::none}) {
        call.handler = handler;
        shapes.push_back(call);
      }
      call.handler = calls::Identity::other;
    }
    shapes.push_back(call);
  }

  // Takes a copy of each shape, because the caller is overwritten for each context in turn.
  for (calls::Call call : shapes) {
    for (std::size_t c = 0; c < calls::kContexts; ++c) {
      call.from = static_cast<calls::Context>(c);
      const std::string line = calls::formatLine(call);
      const std::string from = " from " + std::string(calls::contextName(call.from));
      // The suffix must be there exactly when the caller is not the home of the kind. A missing
      // one would lose the caller, and a needless one would give the same call a second spelling.
      EXPECT_EQ(line.ends_with(from), call.from != calls::homeOf(call.kind)) << line;
      calls::Call read;
      calls::LineStore store;
      std::string error;
      ASSERT_TRUE(calls::parseLine(line, read, store, error)) << line << ": " << error;
      EXPECT_TRUE(calls::sameCall(read, call)) << line;
    }
  }
}

TEST(CallLineTest, DescribesWhatWasAskedWithoutTheAnswer) {
  calls::Call attribute = record(1, calls::CallKind::setPedAttribute, {101, 54, 0});
  // A result is set so that its absence from the description means something.
  attribute.result = 7;
  EXPECT_EQ(calls::describeCall(attribute), "setPedAttribute(101, 54, 0)");
}

TEST(CallLineTest, RefusesEveryOtherSpellingSayingWhatIsWrong) {
  // Many cases miss by one: 9223372036854775808 is one past the largest tick, 2147483648 one past
  // the largest handle, and 0x12345678901234567 has 17 digits. Others would pass if they were cut
  // to their type: 4294967368 is 2^32 + 72 and would turn into 72, and 0xFFFFFFFF00000400 would
  // turn into 1024.
  const struct {
    const char* line;
    // Only a part of the message is given, so the wording around it may change without breaking
    // the case.
    const char* what;
  } cases[] = {
      {"", "'tick ' expected"},
      {"tick one  playerPed() -> 1", "the tick is not a number"},
      {"tick 99999999999999999999  playerPed() -> 1",
       "the tick 99999999999999999999 is out of range"},
      {"tick 9223372036854775808  playerPed() -> 1", "out of range (at most 9223372036854775807)"},
      {"tick 1 playerPed() -> 1", "'  ' expected"},
      {"tick 1  playerPad() -> 1", "unknown call 'playerPad'"},
      {"tick 1  playerPed -> 1", "'(' expected"},
      {"tick 1  playerPed()", "' -> ' expected"},
      {"tick 1  scriptWait(0) -> 0", "more than the line takes"},
      {"tick 1  isEntityDead(x) -> 0", "argument 1 'x' is not a number"},
      {"tick 1  isEntityDead(2147483648) -> 0", "out of range"},
      {"tick 1  isEntityDead(99999999999999999999) -> 0",
       "argument 1 '99999999999999999999' is out of range"},
      {"tick 1  isEntityDead(0x12345678901234567) -> 0", "1 to 16 hex digits"},
      {"tick 1  isEntityDead(1,2) -> 0", "', ' expected between arguments"},
      // One form only: the same values spelled otherwise are not what a writer writes.
      {"tick 1  isEntityDead(0x65) -> 0", "not written as the log writes it"},
      {"tick 1  isWeaponValid(0x169f59f7) -> 1", "not written as the log writes it"},
      {"tick 01  playerPed() -> 1", "not written as the log writes it"},
      {"tick 1  hashOfName(WEAPON) -> 0", "a string in quotes or null"},
      {"tick 1  hashOfName(\"A\\q\") -> 0", "an unknown escape"},
      {"tick 1  hashOfName(\"A\x1B\") -> 0", "byte 27 must be written \\xHH"},
      {"tick 1  hashOfName(\"A\xC2\x9B\") -> 0", "byte 194 must be written \\xHH"},
      {"tick 1  hashOfName(\"A) -> 0", "no closing"},
      {"tick 1  pedComponentAt(1, 0, out, out, out, out) -> 1", "' out' expected"},
      {"tick 1  pedComponentAt(1, 0, out, out, out, out) -> 1 out 1 2 3", "' ' expected"},
      {"tick 1  pedComponentAt(1, 0, here, out, out, out) -> 1", "'out' expected"},
      {"tick 1  worldGetAllPeds(1024) -> 2 101 102", "'[' expected"},
      {"tick 1  worldGetAllPeds(1024) -> 2 [101,102]", "' ' expected"},
      {"tick 1  native 0xDEAD(1) -> 0", "0x and 16 hex digits"},
      {"tick 1  native(1) -> 0", "written 'native 0x' and the 16 hex digits of its hash"},
      // A native the boundary holds has its name, and no second spelling by its hash.
      {"tick 1  native 0x7D5B1F88E7504BBA(101) -> 0",
       "native 0x7D5B1F88E7504BBA is isEntityDead, written isEntityDead(...)"},
      {"tick 1  playerPed() -> 1 from the moon", "an unknown caller"},
      {"tick 1  giveWeaponToPed(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17) -> 0",
       "more arguments than any call takes"},
      // A word is decimal below 0x10000 and hex from it, and in no other spelling.
      {"tick 0  scriptRegister(module 0x1)", "not written as the log writes it"},
      {"tick 0  scriptRegister(module 65536)", "not written as the log writes it"},
      {"tick 0  scriptRegister(module 0x010000)", "not written as the log writes it"},
      {"tick 1  pedComponentAt(1, 0, out, out, out, out) -> 1 out 0x1 2 3 4",
       "not written as the log writes it"},
      {"tick 1  pedComponentAt(1, 0, out, out, out, out) -> 1 out 1 2 3 65536",
       "not written as the log writes it"},
      {"tick 1  hashOfName(0xFFFF, 2) -> 0", "not written as the log writes it"},
      // The host passes nothing wider than a parameter's type, so no trace holds it.
      {"tick 2  keyboardMessage(72, 65536, 0, 0, 0, 0, 0)",
       "argument 2 '65536' is out of range: its type holds 16 bits"},
      {"tick 2  keyboardMessage(72, 1, 256, 0, 0, 0, 0)",
       "argument 3 '256' is out of range: its type holds 8 bits"},
      {"tick 2  keyboardMessage(4294967368, 1, 0, 0, 0, 0, 0)",
       "argument 1 '4294967368' is out of range"},
      {"tick 2  keyboardMessage(0x100000048, 1, 0, 0, 0, 0, 0)",
       "argument 1 '0x100000048' is out of range: its type holds 32 bits"},
      {"tick 2  keyboardMessage(72, 1, 0, 0x100000000, 0, 0, 0)",
       "argument 4 '0x100000000' is out of range: its type holds 32 bits"},
      {"tick 1  scriptWait(0x100000000)", "argument 1 '0x100000000' is out of range"},
      {"tick 1  worldGetAllPeds(0xFFFFFFFF00000400) -> 0 []",
       "argument 1 '0xFFFFFFFF00000400' is out of range"},
  };
  for (const auto& c : cases) {
    calls::Call read;
    calls::LineStore store;
    std::string error;
    // A refusal alone is not enough: the message is checked as well, since a line turned down for
    // some other reason would hide that the rule under test is not applied.
    EXPECT_FALSE(calls::parseLine(c.line, read, store, error)) << c.line;
    EXPECT_THAT(error, HasSubstr(c.what)) << c.line;
  }
}

}  // namespace
}  // namespace twinholster::testing
