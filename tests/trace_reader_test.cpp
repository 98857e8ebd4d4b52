// The trace reader on its own: every way a file can fail to be a trace, named by its line; every
// way a trace can end; each call given its line and its tick; and a trace read without holding
// more than a line, however long its ticks. How each call's line reads is call_line_test's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "trace/trace_file.h"
#include "trace/trace_reader.h"

namespace trace {
namespace {

using ::testing::HasSubstr;

const std::string kHeader = "twinholster-trace 2 plugin 1.1.0 started 2026-12-18T18:04:59\n";
const std::string kLoad =
    "tick 0  scriptRegister(own module)\n"
    "tick 0  keyboardHandlerRegister(own handler)\n";
const std::string kUnload =
    "tick 3  scriptUnregister(own module)\n"
    "tick 3  keyboardHandlerUnregister(own handler)\n";
// Two ticks with a ped, a key between them, and a fresh start of the script at the second.
const std::string kTicks =
    "tick 1  scriptStart()\n"
    "tick 1  worldGetAllPeds(1024) -> 1 [101]\n"
    "tick 1  playerPed() -> 100\n"
    "tick 1  scriptWait(0)\n"
    "tick 2  keyboardMessage(72, 1, 0, 0, 0, 0, 0)\n"
    "tick 2  scriptStart()\n"
    "tick 2  worldGetAllPeds(1024) -> 0 []\n"
    "tick 2  scriptWait(0)\n";

struct Read {
  ReadStatus status = ReadStatus::end;
  std::vector<calls::KeptCall> calls;
  std::vector<std::int64_t> lines;
  TraceReader reader;
};

Read readAll(const std::string& text) {
  std::istringstream in(text);
  Read read;
  read.status = openTrace(in, read.reader);
  calls::Call call;
  while (read.status == ReadStatus::call) {
    read.status = readCall(read.reader, call);
    if (read.status != ReadStatus::call) break;
    read.calls.emplace_back(call);
    read.lines.push_back(read.reader.lineOfCall);
  }
  return read;
}

TEST(TraceReaderTest, RefusesEveryMalformedTraceAtItsLine) {
  struct MalformedCase {
    const char* why;
    std::string text;
    std::int64_t line;
    const char* what;
  };
  const std::string tooLong = "tick 1  scriptWait(" + std::string(kMaxLineBytes, '1') + ")\n";
  const MalformedCase cases[] = {
      {"nothing at all", "", 1, "the file is empty"},
      {"a scenario file", "{\n  \"title\": \"the bundled town\"\n}\n", 1, "not a trace"},
      {"a binary file without line feeds", std::string(kMaxLineBytes + 10, '\x7f'), 1,
       "not a trace: a line longer than"},
      {"a zip of a trace", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "junk", 1,
       "a .zip archive, not a trace: unpack it first"},
      {"a gzipped trace", std::string("\x1F\x8B\x08\x00", 4), 1, "a .gz file, not a trace"},
      {"a format from the future", "twinholster-trace 3 plugin 9.0.0 started x\n", 1,
       "a trace of format version 3; this runner reads version 2"},
      {"a trace of the first format",
       "twinholster-trace 1 plugin 1.0.0 started 2025-03-01T18:04:59\n", 1,
       "check out commit 58dca67 (twinholster 1.0.0) with git checkout 58dca67, build with cmake "
       "--workflow --preset native, and replay with build/native/twinholster_runner --native "
       "--replay TRACE"},
      {"a version that is no number", "twinholster-trace one plugin 1.0.0\n", 1,
       "the format version 'one' is not a number"},
      {"the header cut short", "twinholster-trace 2 plugin 1.0", 1, "header line is cut short"},
      {"a start time of another shape",
       "twinholster-trace 2 plugin 1.1.0 started 2025-03-01 18:04:59\n", 1, "start time"},
      {"a plugin version that would reach the terminal raw",
       "twinholster-trace 2 plugin \x1B[2J started 2025-03-01T18:04:59\n", 1,
       "the plugin version '\\x1B[2J' holds a byte that is not printable ASCII"},
      {"a second header", kHeader + kHeader, 2, "a second header"},
      {"a line that is no call", kHeader + "frobnicate 1\n", 2, "'tick ' expected"},
      {"an empty line", kHeader + kLoad + "\n", 4, "'tick ' expected"},
      {"a call of the wrong tick", kHeader + kLoad + "tick 2  scriptStart()\n", 4,
       "a call of tick 2 where tick 1 belongs"},
      {"a load that counts as a tick", kHeader + "tick 1  scriptRegister(own module)\n", 2,
       "a call of tick 1 where tick 0 belongs"},
      {"a tick that does not move on", kHeader + kLoad + kTicks + "tick 2  scriptStart()\n", 12,
       "a call of tick 2 where tick 3 belongs"},
      {"a line too long", kHeader + tooLong, 2, "a line longer than 1048576 bytes"},
      {"a closing line of no kind", kHeader + kLoad + "end of story\n", 4,
       "an unknown closing line"},
      {"a cap that is no number", kHeader + "end size-cap lots\n", 2, "is not a number"},
      {"an unrecordable call that is no word", kHeader + "end unrecordable \x1B[31m\n", 2,
       "names '\\x1B[31m', not a word"},
      {"a wait of two words", kHeader + kLoad + "tick 1  scriptStart()\ntick 1  scriptWait(0, 0)\n",
       5, "scriptWait is written with 1 argument, not 2"},
      {"a key message of six words",
       kHeader + kLoad + "tick 1  keyboardMessage(72, 1, 0, 0, 0, 0)\n", 4,
       "keyboardMessage is written with 7 arguments, not 6"},
      {"a listing of no capacity",
       kHeader + kLoad + "tick 1  scriptStart()\ntick 1  worldGetAllPeds() -> 0 []\n", 5,
       "worldGetAllPeds is written with 1 argument, not 0"},
      {"a listing of fewer handles than its count",
       kHeader + kLoad + "tick 1  scriptStart()\ntick 1  worldGetAllPeds(1024) -> 2 [101]\n", 5,
       "a listing of 1 handle where the count 2 within the capacity 1024 reads 2"},
      {"a listing of more handles than its capacity",
       kHeader + kLoad + "tick 1  scriptStart()\ntick 1  worldGetAllPeds(1) -> 3 [101 102]\n", 5,
       "a listing of 2 handles where the count 3 within the capacity 1 reads 1"},
      {"a listing of handles for a negative count",
       kHeader + kLoad + "tick 1  scriptStart()\ntick 1  worldGetAllPeds(8) -> -1 [101]\n", 5,
       "a listing of 1 handle where the count -1 within the capacity 8 reads 0"},
      {"a script that calls before the host started it",
       kHeader + kLoad + "tick 1  worldGetAllPeds(1024) -> 0 []\n", 4,
       "a call of the script before any scriptStart"},
      {"a line after the closing line", kHeader + "end unloaded\n" + kLoad, 3,
       "a line after the closing line"},
      {"a cut line after the closing line", kHeader + "end unloaded\ntick", 3,
       "a line after the closing line"},
  };
  for (const MalformedCase& c : cases) {
    const Read read = readAll(c.text);
    EXPECT_EQ(read.status, ReadStatus::malformed) << c.why;
    EXPECT_EQ(read.reader.problem.line, c.line) << c.why;
    EXPECT_THAT(read.reader.problem.what, HasSubstr(c.what)) << c.why;
  }
}

TEST(TraceReaderTest, NamesTheFileAndLineFirst) {
  EXPECT_EQ(describeProblem("my.txt", TraceProblem{58, "an unknown call"}),
            "my.txt:58: an unknown call");
}

TEST(TraceReaderTest, TellsHowATraceEnded) {
  const struct {
    const char* why;
    std::string text;
    bool closed;
    EndReason reason;
    std::int64_t completeTicks;
    bool insideTick;
  } cases[] = {
      {"unloaded", kHeader + kLoad + kTicks + kUnload + "end unloaded\n", true, EndReason::unloaded,
       2, false},
      {"at the size cap, inside a tick",
       kHeader + kLoad + kTicks + "tick 3  playerPed() -> 100\nend size-cap 4096\n", true,
       EndReason::sizeCap, 2, true},
      {"at a call no line holds", kHeader + kLoad + "end unrecordable long-line\n", true,
       EndReason::unrecordable, 0, false},
      {"stopped between ticks", kHeader + kLoad + kTicks, false, EndReason::unloaded, 2, false},
      {"stopped inside a tick", kHeader + kLoad + kTicks + "tick 3  scriptStart()\n", false,
       EndReason::unloaded, 2, true},
      {"a last line cut short", kHeader + kLoad + kTicks + "tick 3  playerP", false,
       EndReason::unloaded, 2, true},
      {"keys after the last tick",
       kHeader + kLoad + kTicks + "tick 3  keyboardMessage(72, 1, 0, 0, 0, 1, 1)\n", false,
       EndReason::unloaded, 2, false},
  };
  for (const auto& c : cases) {
    const Read read = readAll(c.text);
    EXPECT_EQ(read.status, ReadStatus::end) << c.why << ": " << read.reader.problem.what;
    const TraceEnding& ending = read.reader.ending;
    EXPECT_EQ(ending.closed, c.closed) << c.why;
    if (c.closed) {
      EXPECT_EQ(ending.closing.reason, c.reason) << c.why;
    }
    EXPECT_EQ(ending.completeTicks, c.completeTicks) << c.why;
    EXPECT_EQ(ending.insideTick, c.insideTick) << c.why;
  }
  EXPECT_EQ(readAll(kHeader + "end size-cap 4096\n").reader.ending.closing.sizeCap, 4096u);
  EXPECT_EQ(readAll(kHeader + "end unrecordable long-line\n").reader.ending.closing.what,
            "long-line");
}

TEST(TraceReaderTest, GivesEachCallItsLineAndReadsItBack) {
  const Read read = readAll(kHeader + kLoad + kTicks + kUnload + "end unloaded\n");
  ASSERT_EQ(read.status, ReadStatus::end) << read.reader.problem.what;
  ASSERT_EQ(read.calls.size(), 12u);
  EXPECT_EQ(read.lines.front(), 2);
  EXPECT_EQ(read.lines.back(), 13);
  EXPECT_EQ(read.calls[6].call.kind, calls::CallKind::keyboardMessage);
  EXPECT_EQ(read.calls[6].call.tick, 2);
  EXPECT_EQ(read.calls[7].call.kind, calls::CallKind::scriptStart);
  ASSERT_EQ(read.calls[3].call.listed.size(), 1u);
  EXPECT_EQ(read.calls[3].call.listed[0], 101);
  EXPECT_EQ(read.reader.header.pluginVersion, "1.1.0");
  EXPECT_EQ(read.reader.header.started, "2026-12-18T18:04:59");
}

TEST(TraceReaderTest, AcceptsLinesEndedByCarriageReturnAndLineFeed) {
  std::string text = kHeader + kLoad + kTicks;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
    text.insert(at, "\r");
  }
  const Read read = readAll(text);
  EXPECT_EQ(read.status, ReadStatus::end) << read.reader.problem.what;
  EXPECT_EQ(read.calls.size(), 10u);
}

TEST(TraceReaderTest, WritesTheHeaderAndClosingLinesItReads) {
  char line[256];
  char* end = putHeader(line, "1.1.0", 2026, 12, 8, 9, 5, 3);
  EXPECT_EQ(std::string(line, end), "twinholster-trace 2 plugin 1.1.0 started 2026-12-08T09:05:03");
  Header header;
  std::string error;
  EXPECT_TRUE(parseHeader(std::string(line, end), header, error)) << error;
  end = putClosing(line, EndReason::sizeCap, 268435456, "");
  EXPECT_EQ(std::string(line, end), "end size-cap 268435456");
  end = putClosing(line, EndReason::unrecordable, 0, "null-result-slot");
  EXPECT_EQ(std::string(line, end), "end unrecordable null-result-slot");
}

// An endless trace made as it is read: one tick whose calls never end.
class OneEndlessTick : public std::streambuf {
 public:
  OneEndlessTick() {
    const std::string start = kHeader + kLoad + "tick 1  scriptStart()\n";
    buffer_.assign(start.begin(), start.end());
    setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
  }

 protected:
  int_type underflow() override {
    static const std::string kCall = "tick 1  isEntityDead(101) -> 0\n";
    buffer_.assign(kCall.begin(), kCall.end());
    setg(buffer_.data(), buffer_.data(), buffer_.data() + buffer_.size());
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  std::vector<char> buffer_;
};

TEST(TraceReaderTest, ReadsATickOfAnyLengthOneCallAtATime) {
  OneEndlessTick source;
  std::istream in(&source);
  TraceReader reader;
  ASSERT_EQ(openTrace(in, reader), ReadStatus::call);
  calls::Call call;
  for (int i = 0; i < 200000; ++i) {
    ASSERT_EQ(readCall(reader, call), ReadStatus::call) << reader.problem.what;
  }
  EXPECT_EQ(call.kind, calls::CallKind::isEntityDead);
  EXPECT_EQ(reader.lineOfCall, 200001);
  // What a call points into is the reader's one line, however many calls it has read.
  EXPECT_LT(reader.line.capacity(), 4096u);
}

}  // namespace
}  // namespace trace
