// The trace reader on its own: every way a file can fail to be a trace, named by its line; every
// way a trace can end; and every kind of line read back to the record it was written from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "trace/trace_format.h"
#include "trace/trace_reader.h"
#include "trace/trace_text.h"

namespace trace {
namespace {

using ::testing::HasSubstr;

const std::string kHeader = "twinholster-trace 1 plugin 1.0.0 started 2025-03-01T18:04:59\n";

struct Read {
  ReadStatus status = ReadStatus::end;
  std::vector<Record> records;
  TraceReader reader;
};

Read readAll(const std::string& text) {
  std::istringstream in(text);
  Read read;
  read.status = openTrace(in, read.reader);
  Record record;
  while (read.status == ReadStatus::record) {
    read.status = readRecord(read.reader, record);
    if (read.status == ReadStatus::record) read.records.push_back(record);
  }
  return read;
}

TEST(TraceReaderTest, RefusesEveryMalformedTraceAtItsLine) {
  struct MalformedCase {
    const char* why;
    std::string text;
    int line;
    const char* what;
  };
  const std::string tooLong = "scriptWait " + std::string(kMaxLineBytes - 10, '1');
  const MalformedCase cases[] = {
      {"nothing at all", "", 1, "the file is empty"},
      {"a scenario file", "{\n  \"title\": \"the bundled town\"\n}\n", 1, "not a trace"},
      {"a binary file without line feeds", std::string(kMaxLineBytes + 10, '\x7f'), 1,
       "not a trace: a line longer than"},
      {"a format from the future", "twinholster-trace 2 plugin 9.0.0 started x\n", 1,
       "unknown format version 2; this reader knows version 1"},
      {"a version that is no number", "twinholster-trace one plugin 1.0.0\n", 1,
       "format version 'one' is not a decimal number"},
      {"the header cut short", "twinholster-trace 1 plugin 1.0", 1, "header line is cut short"},
      {"a start time of another shape",
       "twinholster-trace 1 plugin 1.0.0 started 2025-03-01 18:04:59\n", 1, "start time"},
      {"a header field too many", kHeader.substr(0, kHeader.size() - 1) + " extra\n", 1,
       "more fields than the line takes"},
      {"an empty line", kHeader + "scriptRegister\n\n", 3, "an empty line"},
      {"an unknown kind of line", kHeader + "frobnicate 1\n", 2, "unknown line kind 'frobnicate'"},
      {"a second header", kHeader + kHeader, 2, "a second header"},
      {"two spaces", kHeader + "scriptWait  0\n", 2, "two spaces in a row"},
      {"a trailing space", kHeader + "scriptWait 0 \n", 2, "ends with a space"},
      {"a registration with a field", kHeader + "scriptRegister 1\n", 2, "more fields"},
      {"fewer handles than the count", kHeader + "worldGetAllPeds 1024 -> 3 101 102\n", 2,
       "worldGetAllPeds: count 3 with capacity 1024 gives 3 handles, but the line has 2"},
      {"more handles than the count", kHeader + "worldGetAllPeds 1024 -> 1 101 102\n", 2,
       "gives 1 handles, but the line has more"},
      {"more handles than the capacity", kHeader + "worldGetAllPeds 2 -> 5000 1 2 3\n", 2,
       "gives 2 handles, but the line has more"},
      {"handles after a negative count", kHeader + "worldGetAllPeds 1024 -> -1 7\n", 2,
       "gives 0 handles"},
      {"a handle beyond 32 bits", kHeader + "worldGetAllPeds 1024 -> 1 2147483648\n", 2,
       "handle '2147483648' is out of range"},
      {"a capacity in hex", kHeader + "worldGetAllPeds 0x400 -> 0\n", 2,
       "capacity '0x400' is not a decimal number"},
      {"a listing without its arrow", kHeader + "worldGetAllPeds 1024 0\n", 2,
       "'0' where '->' belongs"},
      {"a native hash of 17 digits", kHeader + "native 17d5b1f88e7504bba -> 0\n", 2,
       "native hash '17d5b1f88e7504bba' is not a word of 1 to 16 hex digits"},
      {"an argument that is no word", kHeader + "native 7d5b1f88e7504bba zz -> 0\n", 2,
       "argument 1 'zz' is not a word"},
      {"a native without its answer", kHeader + "native 7d5b1f88e7504bba 65\n", 2,
       "no ' -> ' and the answer"},
      {"an arrow without an answer", kHeader + "native 7d5b1f88e7504bba 65 ->\n", 2, "no answer"},
      {"a string where a word belongs", kHeader + "native 7d5b1f88e7504bba \"65\" -> 0\n", 2,
       "is not a word"},
      {"hashOfName given a word", kHeader + "native fd340785adf8cfb7 1234 -> 1\n", 2,
       "argument 1 '1234' must be a string or null"},
      {"a string without its closing quote", kHeader + "native fd340785adf8cfb7 \"WEAPON_X -> 1\n",
       2, "no closing quote"},
      {"a closing quote followed by more", kHeader + "native fd340785adf8cfb7 \"A\"B -> 1\n", 2,
       "a space must follow the closing quote"},
      {"an unknown escape", kHeader + "native fd340785adf8cfb7 \"A\\qB\" -> 1\n", 2,
       "unknown escape"},
      {"a half escape", kHeader + "native fd340785adf8cfb7 \"A\\x4\" -> 1\n", 2, "unknown escape"},
      {"a raw control byte in a string", kHeader + "native fd340785adf8cfb7 \"A\tB\" -> 1\n", 2,
       "byte 9 must be written \\xHH"},
      {"weaponNameOf answering a word", kHeader + "native 89cf5ff3d363311e 1 -> 5\n", 2,
       "answer '5' must be a text or null"},
      {"an answer that is no word", kHeader + "native 7d5b1f88e7504bba 65 -> yes\n", 2,
       "answer 'yes' is not a word"},
      {"an out-pointer given as a word",
       kHeader + "native a9c28516a6dc9d56 65 0 out 7 out out -> 0 out 1 2 3\n", 2,
       "argument 4 '7' must be out or null"},
      {"an out-value missing",
       kHeader + "native a9c28516a6dc9d56 65 0 out out out out -> 0 out 1 2 3\n", 2,
       "no out-value"},
      {"an out-value too many",
       kHeader + "native a9c28516a6dc9d56 65 0 out out out out -> 0 out 1 2 3 4 5\n", 2,
       "more out-values than the 4 out arguments"},
      {"out-pointers without their values",
       kHeader + "native a9c28516a6dc9d56 65 0 out out out out -> 0\n", 2, "no 'out'"},
      {"out-values without out-pointers", kHeader + "native 7d5b1f88e7504bba 65 -> 0 out 1\n", 2,
       "more fields than the line takes"},
      {"33 arguments",
       kHeader + "native 5e3bddbcb83f3d84" +
           [] {
             std::string words;
             for (int i = 0; i < 33; ++i) words += " 0";
             return words;
           }() +
           " -> 0\n",
       2, "more than 32 arguments"},
      {"a key message one field short", kHeader + "keyboardMessage 65 1 0 0 0 0\n", 2,
       "no seventh argument"},
      {"a scan code beyond 8 bits", kHeader + "keyboardMessage 65 1 256 0 0 0 0\n", 2,
       "third argument '256' is out of range"},
      {"a negative key code", kHeader + "keyboardMessage -1 1 0 0 0 0 0\n", 2,
       "key code '-1' is out of range"},
      {"a wait with a field too many", kHeader + "scriptWait 0 0\n", 2, "more fields"},
      {"a closing line with an unknown reason", kHeader + "end tired\n", 2,
       "unknown reason 'tired' to end"},
      {"a size cap without its size", kHeader + "end size-cap\n", 2, "no size cap"},
      {"an unrecordable call that is no word", kHeader + "end unrecordable Push!\n", 2,
       "is not a word"},
      {"a line after the closing line", kHeader + "end unloaded\nscriptRegister\n", 3,
       "a line after the closing line"},
      {"a cut line after the closing line", kHeader + "end unloaded\nscri", 3,
       "a line after the closing line"},
      {"a line longer than any recording writes", kHeader + tooLong + "\n", 2,
       "a line longer than 1048576 bytes"},
  };
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.why);
    const Read read = readAll(c.text);
    EXPECT_EQ(read.status, ReadStatus::malformed);
    EXPECT_EQ(read.reader.problem.line, c.line);
    EXPECT_THAT(read.reader.problem.what, HasSubstr(c.what));
    std::istringstream again(c.text);
    const TraceCheck check = checkTrace(again);
    EXPECT_EQ(check.status, ReadStatus::malformed);
    EXPECT_EQ(check.problem.line, c.line);
  }
}

TEST(TraceReaderTest, NamesTheFileAndLineFirst) {
  EXPECT_EQ(describeProblem("game.txt", TraceProblem{12, "native: no answer"}),
            "game.txt:12: native: no answer");
}

// A trace of two ticks with a ped, and the ways it can stop after them.
const std::string kTwoTicks = kHeader +
                              "scriptRegister\n"
                              "keyboardHandlerRegister\n"
                              "worldGetAllPeds 1024 -> 1 101\n"
                              "native 7d5b1f88e7504bba 65 -> 0\n"
                              "scriptWait 0\n"
                              "keyboardMessage 114 1 0 0 0 0 0\n"
                              "worldGetAllPeds 1024 -> 0\n"
                              "scriptWait 0\n";

TEST(TraceReaderTest, TellsHowATraceEnded) {
  struct EndingCase {
    const char* why;
    std::string text;
    bool closed;
    EndReason reason;
    int completeTicks;
    bool insideTick;
  };
  const std::string unload = "scriptUnregister\nkeyboardHandlerUnregister\n";
  const std::string thirdTick = "worldGetAllPeds 1024 -> 1 101\nnative 7d5b1f88e7504bba 65 -> 0\n";
  const EndingCase cases[] = {
      {"unloaded", kTwoTicks + unload + "end unloaded\n", true, EndReason::unloaded, 2, false},
      {"stopped between two ticks", kTwoTicks, false, EndReason::unloaded, 2, false},
      {"stopped with its unload but no closing line", kTwoTicks + unload, false,
       EndReason::unloaded, 2, false},
      {"stopped inside a tick", kTwoTicks + thirdTick, false, EndReason::unloaded, 2, true},
      {"stopped in the middle of a line", kTwoTicks + "worldGetAllPeds 1024 -> 2 10", false,
       EndReason::unloaded, 2, true},
      {"stopped in the middle of a wait", kTwoTicks + thirdTick + "scriptWait 0", false,
       EndReason::unloaded, 2, true},
      {"a key message after the last tick", kTwoTicks + "keyboardMessage 1 1 0 0 0 0 0\n", false,
       EndReason::unloaded, 2, false},
      {"capped inside a tick", kTwoTicks + thirdTick + "end size-cap 4096\n", true,
       EndReason::sizeCap, 2, true},
      {"unrecordable between ticks", kTwoTicks + "end unrecordable too-many-arguments\n", true,
       EndReason::unrecordable, 2, false},
      {"nothing but the header", kHeader, false, EndReason::unloaded, 0, false},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::istringstream in(c.text);
    const TraceCheck check = checkTrace(in);
    ASSERT_EQ(check.status, ReadStatus::end) << describeProblem("trace", check.problem);
    EXPECT_EQ(check.ending.closed, c.closed);
    if (c.closed) {
      EXPECT_EQ(check.ending.closing.reason, c.reason);
    }
    EXPECT_EQ(check.ending.completeTicks, c.completeTicks);
    EXPECT_EQ(check.ending.insideTick, c.insideTick);
  }
}

TEST(TraceReaderTest, AcceptsLinesEndedByCarriageReturnAndLineFeed) {
  std::string crlf;
  for (char c : kTwoTicks) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Read read = readAll(crlf);
  EXPECT_EQ(read.status, ReadStatus::end);
  EXPECT_EQ(read.records.size(), 8u);
  EXPECT_EQ(read.reader.header.started, "2025-03-01T18:04:59");
}

TEST(TraceReaderTest, GivesEachRecordItsLineAndTick) {
  const Read read = readAll(kTwoTicks + "scriptUnregister\nend unloaded\n");
  ASSERT_EQ(read.status, ReadStatus::end);
  std::vector<std::pair<int, int>> places;
  for (const Record& record : read.records) places.emplace_back(record.line, record.tick);
  // Loading belongs to the first tick, a tick's scriptWait to the tick it ends, and what
  // follows the last scriptWait to the tick that never came.
  const std::vector<std::pair<int, int>> expected = {{2, 1}, {3, 1}, {4, 1}, {5, 1},  {6, 1},
                                                     {7, 2}, {8, 2}, {9, 2}, {10, 3}, {11, 3}};
  EXPECT_EQ(places, expected);
  EXPECT_EQ(read.reader.header.pluginVersion, "1.0.0");
  EXPECT_EQ(read.reader.ending.lines, 11);
}

TEST(TraceReaderTest, ReadsTickByTick) {
  struct TickCase {
    const char* why;
    std::string text;
    std::vector<std::size_t> sizes;  // records of each tick read, in order
    std::vector<bool> complete;
  };
  const TickCase cases[] = {
      {"unloaded",
       kTwoTicks + "scriptUnregister\nkeyboardHandlerUnregister\nend unloaded\n",
       {5, 3, 3},
       {true, true, false}},
      {"stopped between ticks", kTwoTicks, {5, 3}, {true, true}},
      {"cut inside the third tick",
       kTwoTicks + "worldGetAllPeds 1024 -> 1 101\nnative 7d",
       {5, 3, 1},
       {true, true, false}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.why);
    std::istringstream in(c.text);
    TraceReader reader;
    ASSERT_EQ(openTrace(in, reader), ReadStatus::record);
    TraceTick tick;
    std::vector<std::size_t> sizes;
    std::vector<bool> complete;
    while (readTick(reader, tick) == ReadStatus::record) {
      sizes.push_back(tick.records.size());
      complete.push_back(tick.complete);
    }
    EXPECT_EQ(reader.status, ReadStatus::end);
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(readTick(reader, tick), ReadStatus::end);
  }
}

TEST(TraceReaderTest, StopsATickAtItsMalformedLine) {
  std::istringstream in(kTwoTicks + "worldGetAllPeds 1024 -> 2 101\n");
  TraceReader reader;
  ASSERT_EQ(openTrace(in, reader), ReadStatus::record);
  TraceTick tick;
  EXPECT_EQ(readTick(reader, tick), ReadStatus::record);
  EXPECT_EQ(readTick(reader, tick), ReadStatus::record);
  EXPECT_EQ(readTick(reader, tick), ReadStatus::malformed);
  EXPECT_EQ(reader.problem.line, 10);
  EXPECT_EQ(readTick(reader, tick), ReadStatus::malformed);
}

// An endless trace made as it is read: tick after tick of one listing and one native.
class GeneratedTrace : public std::streambuf {
 public:
  explicit GeneratedTrace(int ticks) : ticksLeft_(ticks) {
    chunk_ = kHeader;
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
  }

 protected:
  int_type underflow() override {
    if (ticksLeft_ == 0) return traits_type::eof();
    --ticksLeft_;
    chunk_ =
        "worldGetAllPeds 1024 -> 2 101 -2147483648\nnative 7d5b1f88e7504bba 65 -> 0\n"
        "scriptWait 0\n";
    setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
    return traits_type::to_int_type(chunk_.front());
  }

 private:
  int ticksLeft_;
  std::string chunk_;
};

TEST(TraceReaderTest, HoldsOneTickOfATraceLongerThanItKeeps) {
  constexpr int kTicks = 200000;
  GeneratedTrace generated(kTicks);
  std::istream in(&generated);
  TraceReader reader;
  ASSERT_EQ(openTrace(in, reader), ReadStatus::record);
  TraceTick tick;
  std::size_t mostRecords = 0;
  while (readTick(reader, tick) == ReadStatus::record) {
    mostRecords = std::max(mostRecords, tick.records.capacity());
  }
  EXPECT_EQ(reader.status, ReadStatus::end);
  EXPECT_EQ(reader.ending.completeTicks, kTicks);
  EXPECT_LE(mostRecords, 4u);
  EXPECT_LE(reader.line.capacity(), 128u);
}

// Every kind of record at the edges of its fields: written as its line, read back the same, and
// written again the same.
TEST(TraceReaderTest, ReadsBackEveryLineAsTheRecordItWasWrittenFrom) {
  std::string everyByte;
  for (int byte = 1; byte < 256; ++byte) everyByte.push_back(static_cast<char>(byte));
  const auto word = [](std::uint64_t value) { return Argument{ArgumentKind::word, value, {}}; };
  const auto out = Argument{ArgumentKind::outPointer, 0, {}};
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  const std::vector<Entry> entries = {
      RegistrationCall{Registration::scriptRegister},
      RegistrationCall{Registration::keyboardHandlerRegister},
      RegistrationCall{Registration::scriptUnregister},
      RegistrationCall{Registration::keyboardHandlerUnregister},
      PedListing{1024, 3, {101, -2, kMin}},
      PedListing{1024, 0, {}},
      PedListing{1024, -1024, {}},
      PedListing{2, kMax, {kMax, kMin}},
      PedListing{0, 5, {}},
      PedListing{-1, 5, {}},
      NativeCall{0x096275889B8E0EE0, {}, AnswerKind::slot, 0xFFFFFFFF00000064, {}, {}},
      NativeCall{0x7D5B1F88E7504BBA, {word(0xFFFFFFFE)}, AnswerKind::slot, 0, {}, {}},
      NativeCall{0x5E3BDDBCB83F3D84,
                 {word(101), word(0x169F59F7), word(100), word(0), word(1), word(2), word(0),
                  word(0x3F000000), word(0x3F800000), word(0x2CD419DC), word(0), word(0),
                  word(~std::uint64_t{0})},
                 AnswerKind::slot,
                 0,
                 {},
                 {}},
      NativeCall{kHashOfName,
                 {{ArgumentKind::string, 0, "ADD_REASON_DEFAULT"}},
                 AnswerKind::slot,
                 0x2CD419DC,
                 {},
                 {}},
      NativeCall{kHashOfName, {{ArgumentKind::string, 0, ""}}, AnswerKind::slot, 0, {}, {}},
      NativeCall{kHashOfName, {{ArgumentKind::string, 0, everyByte}}, AnswerKind::slot, 1, {}, {}},
      NativeCall{kHashOfName,
                 {{ArgumentKind::string, 0, "say \"hi\" \\ 2 "}},
                 AnswerKind::slot,
                 1,
                 {},
                 {}},
      NativeCall{kHashOfName, {{ArgumentKind::nullString, 0, {}}}, AnswerKind::slot, 0, {}, {}},
      NativeCall{
          kWeaponNameOf, {word(0x169F59F7)}, AnswerKind::text, 0, "WEAPON_REVOLVER_CATTLEMAN", {}},
      NativeCall{kWeaponNameOf, {word(0)}, AnswerKind::nullText, 0, {}, {}},
      NativeCall{kWeaponNameOf, {word(0)}, AnswerKind::text, 0, "", {}},
      NativeCall{kPedComponentAt,
                 {word(101), word(0), out, out, out, out},
                 AnswerKind::slot,
                 0,
                 {},
                 {0xDEADBEEF9E6BDFDF, 0x11111111, 0, ~std::uint64_t{0}}},
      NativeCall{kPedComponentAt,
                 {word(101), word(1), out, {ArgumentKind::nullOut, 0, {}}, out, out},
                 AnswerKind::slot,
                 7,
                 {},
                 {1, 3, 4}},
      NativeCall{kPedComponentAt, {word(101)}, AnswerKind::slot, 0, {}, {}},
      KeyboardMessage{0, 0, 0, 0, 0, 0, 0},
      KeyboardMessage{0xFFFFFFFF, 0xFFFF, 0xFF, kMin, kMax, -1, 1},
      TickEnd{0},
      TickEnd{0xFFFFFFFF},
      Closing{EndReason::unrecordable, 0, "too-many-arguments"},
  };
  for (const Entry& entry : entries) {
    const std::string line = formatEntry(entry);
    SCOPED_TRACE(line.substr(0, 120));
    const Read read = readAll(kHeader + line + "\n");
    ASSERT_EQ(read.status, ReadStatus::end) << describeProblem("trace", read.reader.problem);
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].entry, entry);
    EXPECT_EQ(formatEntry(read.records[0].entry), line);
  }
  for (const Closing& closing :
       {Closing{EndReason::unloaded, 0, {}}, Closing{EndReason::sizeCap, 268435456, {}}}) {
    const Read read = readAll(kHeader + formatEntry(closing) + "\n");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].entry, Entry{closing});
  }
}

// Words in lower-case hex without leading zeros, hashes in all sixteen digits, counts in decimal.
TEST(TraceReaderTest, WritesNumbersAsTheFormatSays) {
  struct NumberCase {
    std::uint64_t value;
    const char* hex;
    const char* hex16;
  };
  const NumberCase cases[] = {
      {0, "0", "0000000000000000"},
      {0xF, "f", "000000000000000f"},
      {0x10, "10", "0000000000000010"},
      {0xABCDEF, "abcdef", "0000000000abcdef"},
      {0x096275889B8E0EE0, "96275889b8e0ee0", "096275889b8e0ee0"},
      {0xFFFFFFFF00000000, "ffffffff00000000", "ffffffff00000000"},
      {~std::uint64_t{0}, "ffffffffffffffff", "ffffffffffffffff"},
  };
  for (const NumberCase& c : cases) {
    char out[kMaxNumberChars];
    EXPECT_EQ(std::string(out, putHex(out, c.value)), c.hex);
    EXPECT_EQ(std::string(out, putHex16(out, c.value)), c.hex16);
  }
  char out[kMaxNumberChars];
  EXPECT_EQ(std::string(out, putSigned(out, std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
  EXPECT_EQ(std::string(out, putDecimal(out, ~std::uint64_t{0})), "18446744073709551615");
  EXPECT_EQ(std::string(out, putSigned(out, 0)), "0");
}

TEST(TraceReaderTest, WritesTheHeaderAsItReadsIt) {
  const Read read = readAll(kHeader);
  EXPECT_EQ(formatHeader(read.reader.header) + "\n", kHeader);
}

TEST(TraceReaderTest, AsksAreTheLineUpToTheAnswer) {
  const NativeCall call{
      kHashOfName, {{ArgumentKind::string, 0, "WEAPON_X"}}, AnswerKind::slot, 5, {}, {}};
  EXPECT_EQ(formatAsk(call), "native fd340785adf8cfb7 \"WEAPON_X\"");
  EXPECT_EQ(formatEntry(call), "native fd340785adf8cfb7 \"WEAPON_X\" -> 5");
}

}  // namespace
}  // namespace trace
