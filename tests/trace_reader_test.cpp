// The trace reader on its own: every way a file can fail to be a trace, named by its line; every
// way a trace can end; each call given its line and its tick; a trace read without holding more
// than a line, however long its ticks; and the same of a trace compressed as zstd (as the
// recording writes it) and as gzip, cut anywhere, damaged, or made to expand without end. How each
// call's line reads is call_line_test's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <zlib.h>
#include <zstd.h>

#include "tests/support/packed.h"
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
      {"a gzip stream cut short in its header", std::string("\x1F\x8B\x08\x00", 4), 1,
       "not a trace: the .gz file is cut short before its first line"},
      {"a .gz of a .gz", twinholster::testing::gzipOf(twinholster::testing::gzipOf(kHeader)), 1,
       "the .gz file holds a .gz file, not a trace: unpack it first"},
      {"a .gz of a .zip",
       twinholster::testing::gzipOf(std::string("PK\x03\x04\x14\x00\x00\x00", 8)), 1,
       "the .gz file holds a .zip archive, not a trace: unpack it first"},
      {"a .gz of nothing", twinholster::testing::gzipOf(""), 1,
       "not a trace: the .gz file holds nothing"},
      {"a .gz of a scenario", twinholster::testing::gzipOf("{\"ticks\": 3}\n"), 1, "not a trace"},
      {"a zstd frame cut short in its header", std::string("\x28\xB5\x2F\xFD\x04", 5), 1,
       "not a trace: the .zst file is cut short before its first line"},
      {"a .zst of a .gz", twinholster::testing::zstdOf(twinholster::testing::gzipOf(kHeader)), 1,
       "the .zst file holds a .gz file, not a trace: unpack it first"},
      {"a .gz of a .zst", twinholster::testing::gzipOf(twinholster::testing::zstdOf(kHeader)), 1,
       "the .gz file holds a .zst file, not a trace: unpack it first"},
      {"a .zst of nothing", twinholster::testing::zstdOf(""), 1,
       "not a trace: the .zst file holds nothing"},
      {"a .zst of a scenario", twinholster::testing::zstdOf("{\"ticks\": 3}\n"), 1, "not a trace"},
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
      {"a writer behind by some measure", kHeader + "end writer-behind 3\n", 2,
       "an unknown closing line"},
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
      {"the writer behind, inside a tick",
       kHeader + kLoad + kTicks + "tick 3  playerPed() -> 100\nend writer-behind\n", true,
       EndReason::writerBehind, 2, true},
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
  end = putClosing(line, EndReason::writerBehind, 0, "");
  EXPECT_EQ(std::string(line, end), "end writer-behind");
  // Each reason reads back as the reason written.
  for (const EndReason reason : {EndReason::unloaded, EndReason::sizeCap, EndReason::unrecordable,
                                 EndReason::writerBehind}) {
    end = putClosing(line, reason, 4096, "long-line");
    Closing closing;
    EXPECT_TRUE(parseClosing(std::string(line, end), closing, error)) << error;
    EXPECT_EQ(closing.reason, reason) << std::string(line, end);
  }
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

using twinholster::testing::gzipOf;
using twinholster::testing::zstdOf;

// The two compressions a trace is read in: zstd, as the recording writes it, and gzip, as a
// person may make one; each with its points a reader can decode up to.
struct Compression {
  const char* name;
  Packing packing;
  std::string (*pack)(const std::string&, const std::vector<std::size_t>&,
                      std::vector<std::size_t>*);
  std::size_t magicBytes;
};
const Compression kCompressions[] = {
    {"zstd", Packing::zstd, zstdOf, 4},
    {"gzip", Packing::gzip, gzipOf, 2},
};

const std::string kWhole = kHeader + kLoad + kTicks + kUnload + "end unloaded\n";

std::vector<std::string> linesRead(const Read& read) {
  std::vector<std::string> lines;
  for (const calls::KeptCall& kept : read.calls) lines.push_back(calls::formatLine(kept.call));
  return lines;
}

// Where each line of a text ends, past its line feed.
std::vector<std::size_t> lineEnds(const std::string& text) {
  std::vector<std::size_t> ends;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
    ends.push_back(at + 1);
  }
  return ends;
}

TEST(TraceReaderTest, ReadsACompressedTraceAsTheTextItHolds) {
  const Read plain = readAll(kWhole);
  EXPECT_EQ(plain.reader.text->packing(), Packing::plain);
  for (const Compression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    const Read packed = readAll(compression.pack(kWhole, lineEnds(kWhole), nullptr));
    ASSERT_EQ(packed.status, ReadStatus::end) << packed.reader.problem.what;
    EXPECT_EQ(linesRead(packed), linesRead(plain));
    EXPECT_EQ(packed.lines, plain.lines);
    EXPECT_EQ(packed.reader.header.started, plain.reader.header.started);
    EXPECT_EQ(packed.reader.text->packing(), compression.packing);
    EXPECT_TRUE(packed.reader.ending.closed);
    EXPECT_FALSE(packed.reader.ending.streamCut);
    EXPECT_EQ(packed.reader.ending.completeTicks, 2);
  }
}

// A recording cut at any byte (the game killed, the power gone) reads as far as its bytes
// decode, never as damage: its calls are the whole trace's first ones, and it holds at least the
// ticks before the last point the stream reached. Only a cut before the header decodes is no
// trace at all (and one before the magic bytes no compressed stream).
TEST(TraceReaderTest, ACompressedTraceCutAtAnyByteReadsItsCompleteTicks) {
  // A point after the load and after each tick, as the recording build makes them.
  std::vector<std::size_t> points;
  for (const std::size_t end : lineEnds(kWhole)) {
    const std::size_t start = kWhole.rfind('\n', end - 2) + 1;
    const std::string line = kWhole.substr(start, end - start);
    if (line.find("scriptWait(") != std::string::npos ||
        line.find("keyboardHandlerRegister(") != std::string::npos) {
      points.push_back(end);
    }
  }
  for (const Compression& compression : kCompressions) {
    SCOPED_TRACE(compression.name);
    std::vector<std::size_t> pointsAt;
    const std::string packed = compression.pack(kWhole, points, &pointsAt);
    ASSERT_EQ(pointsAt.size(), 3u);
    const std::vector<std::string> whole = linesRead(readAll(kWhole));
    std::int64_t ticksBefore = 0;
    for (std::size_t cut = compression.magicBytes; cut <= packed.size(); ++cut) {
      SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of " + std::to_string(packed.size()));
      const Read read = readAll(packed.substr(0, cut));
      if (read.status == ReadStatus::malformed) {
        EXPECT_EQ(read.reader.problem.line, 1);
        EXPECT_THAT(read.reader.problem.what, HasSubstr("cut short"));
        EXPECT_LT(cut, pointsAt[0]);
        continue;
      }
      ASSERT_EQ(read.status, ReadStatus::end) << read.reader.problem.what;
      const TraceEnding& ending = read.reader.ending;
      EXPECT_EQ(ending.streamCut, cut < packed.size());
      if (cut == packed.size()) {
        EXPECT_TRUE(ending.closed);
      }
      const std::vector<std::string> lines = linesRead(read);
      ASSERT_LE(lines.size(), whole.size());
      EXPECT_EQ(lines,
                std::vector<std::string>(
                    whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lines.size())));
      std::int64_t ticksReached = 0;
      for (std::size_t i = 1; i < pointsAt.size(); ++i) {
        if (cut >= pointsAt[i]) ticksReached = static_cast<std::int64_t>(i);
      }
      if (cut >= pointsAt[0]) {
        EXPECT_GE(lines.size(), 2u);
      }
      EXPECT_GE(ending.completeTicks, ticksReached);
      EXPECT_GE(ending.completeTicks, ticksBefore);
      ticksBefore = ending.completeTicks;
    }
    EXPECT_EQ(ticksBefore, 2);
  }
}

TEST(TraceReaderTest, RefusesADamagedGzipTraceWhereDecodingFails) {
  const std::string packed = gzipOf(kWhole);
  const std::size_t size = packed.size();
  std::string badCrc = packed;
  badCrc[size - 8] = static_cast<char>(badCrc[size - 8] ^ 1);
  std::string badLength = packed;
  badLength[size - 4] = static_cast<char>(badLength[size - 4] ^ 1);
  std::string badMethod = packed;
  badMethod[2] = 7;
  // A block of the reserved kind right after tick 1's point, then what would have followed.
  const std::size_t tickOne = kWhole.find("tick 1  scriptWait(0)\n") + 22;
  std::vector<std::size_t> pointsAt;
  const std::string synced = gzipOf(kWhole, {tickOne}, &pointsAt);
  const std::string badBlock = synced.substr(0, pointsAt[0]) + "\x07" + synced.substr(pointsAt[0]);
  // The header, the load and tick 1 are lines 1 to 7; the closing line is line 14.
  const struct {
    const char* why;
    std::string bytes;
    std::int64_t line;
    const char* what;
  } cases[] = {
      {"a CRC that does not match the text", badCrc, 15,
       "the .gz file is damaged: decoding fails here, after its closing line (zlib: incorrect "
       "data check)"},
      {"a length that does not match the text", badLength, 15, "(zlib: incorrect length check)"},
      {"a compression method that is not deflate", badMethod, 1,
       "decoding fails here, in its header line (zlib: unknown compression method)"},
      {"a block of no kind after tick 1", badBlock, 8,
       "decoding fails here, in tick 2 (zlib: invalid block type)"},
      {"bytes after the stream", packed + "junk", 15,
       "after its closing line (bytes follow the end of its gzip stream)"},
      {"a second stream after the first", packed + gzipOf(kLoad), 15,
       "(bytes follow the end of its gzip stream)"},
  };
  for (const auto& c : cases) {
    const Read read = readAll(c.bytes);
    EXPECT_EQ(read.status, ReadStatus::malformed) << c.why;
    EXPECT_EQ(read.reader.problem.line, c.line) << c.why;
    EXPECT_THAT(read.reader.problem.what, HasSubstr(c.what)) << c.why;
  }
}

TEST(TraceReaderTest, RefusesADamagedZstdTraceWhereDecodingFails) {
  // Flushed after tick 1, so that what follows is a block of its own.
  const std::size_t tickOne = kWhole.find("tick 1  scriptWait(0)\n") + 22;
  std::vector<std::size_t> pointsAt;
  const std::string packed = zstdOf(kWhole, {tickOne}, &pointsAt);
  const std::size_t size = packed.size();
  std::string badChecksum = packed;
  badChecksum[size - 1] = static_cast<char>(badChecksum[size - 1] ^ 1);
  // The block after tick 1's point made of the reserved kind (its header's bits 1 and 2).
  std::string badBlock = packed;
  badBlock[pointsAt[0]] = static_cast<char>(badBlock[pointsAt[0]] | 6);
  // A window of 128 MiB asked for in the frame's header (its window descriptor, after the frame
  // header's descriptor byte, which says there is one).
  std::string hugeWindow = packed;
  ASSERT_EQ(static_cast<unsigned char>(hugeWindow[4]) & 0x20, 0);
  hugeWindow[5] = static_cast<char>((27 - 10) << 3);
  // A skippable frame: its magic number, its size and as many bytes.
  const std::string skippable = std::string("\x50\x2A\x4D\x18\x04\x00\x00\x00", 8) + "junk";
  // The header, the load and tick 1 are lines 1 to 7; the closing line is line 14.
  const struct {
    const char* why;
    std::string bytes;
    std::int64_t line;
    const char* what;
  } cases[] = {
      {"a checksum that does not match the text", badChecksum, 15,
       "the .zst file is damaged: decoding fails here, after its closing line (zstd: Restored "
       "data doesn't match checksum)"},
      {"a block of no kind after tick 1", badBlock, 8,
       "the .zst file is damaged: decoding fails here, in tick 2 (zstd: "},
      {"a window larger than a trace's reader takes", hugeWindow, 1,
       "decoding fails here, in its header line (zstd: "},
      {"bytes after the frame", packed + "junk", 15,
       "after its closing line (bytes follow the end of its zstd frame)"},
      {"a second frame after the first", packed + zstdOf(kLoad), 15,
       "(bytes follow the end of its zstd frame)"},
      {"a skippable frame after the frame", packed + skippable, 15,
       "(bytes follow the end of its zstd frame)"},
  };
  for (const auto& c : cases) {
    const Read read = readAll(c.bytes);
    EXPECT_EQ(read.status, ReadStatus::malformed) << c.why;
    EXPECT_EQ(read.reader.problem.line, c.line) << c.why;
    EXPECT_THAT(read.reader.problem.what, HasSubstr(c.what)) << c.why;
  }
  // The window's refusal says what the reader takes.
  EXPECT_THAT(readAll(hugeWindow).reader.problem.what, HasSubstr("a window over the 4 MiB"));
}

// A zstd frame made as it is read, as EndlessGzip below makes a gzip stream.
class EndlessZstd : public std::streambuf {
 public:
  EndlessZstd(std::string start, std::string repeated)
      : context_(ZSTD_createCCtx()), text_(std::move(start)) {
    ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 1);
    while (block_.size() < (std::size_t{1} << 16)) block_ += repeated;
  }
  ~EndlessZstd() override { ZSTD_freeCCtx(context_); }
  EndlessZstd(const EndlessZstd&) = delete;
  EndlessZstd& operator=(const EndlessZstd&) = delete;

 protected:
  int_type underflow() override {
    ZSTD_outBuffer out{out_, sizeof out_, 0};
    while (out.pos == 0) {
      if (in_.pos == in_.size) {
        const std::string& next = text_.empty() ? block_ : text_;
        in_ = ZSTD_inBuffer{next.data(), next.size(), 0};
        if (!text_.empty()) kept_.swap(text_);
      }
      ZSTD_compressStream2(context_, &out, &in_, ZSTD_e_continue);
    }
    setg(out_, out_, out_ + out.pos);
    return traits_type::to_int_type(out_[0]);
  }

 private:
  ZSTD_CCtx* context_;
  ZSTD_inBuffer in_{nullptr, 0, 0};
  std::string text_;
  std::string kept_;  // the start, while zstd reads it
  std::string block_;
  char out_[4096];
};

// A gzip stream made as it is read: `start`, then `repeated` without end. A few kilobytes of it
// expand to gigabytes.
class EndlessGzip : public std::streambuf {
 public:
  EndlessGzip(std::string start, std::string repeated) : text_(std::move(start)) {
    deflateInit2(&z_, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    while (block_.size() < (std::size_t{1} << 16)) block_ += repeated;
  }
  ~EndlessGzip() override { deflateEnd(&z_); }
  EndlessGzip(const EndlessGzip&) = delete;
  EndlessGzip& operator=(const EndlessGzip&) = delete;

 protected:
  int_type underflow() override {
    z_.next_out = reinterpret_cast<Bytef*>(out_);
    z_.avail_out = sizeof out_;
    while (z_.avail_out == sizeof out_) {
      if (z_.avail_in == 0) {
        const std::string& next = text_.empty() ? block_ : text_;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next.data()));
        z_.avail_in = static_cast<uInt>(next.size());
        if (!text_.empty()) kept_.swap(text_);
      }
      deflate(&z_, Z_NO_FLUSH);
    }
    setg(out_, out_, out_ + (sizeof out_ - z_.avail_out));
    return traits_type::to_int_type(out_[0]);
  }

 private:
  z_stream z_{};
  std::string text_;
  std::string kept_;  // the start, while deflate reads it
  std::string block_;
  char out_[4096];
};

// A decompression bomb of one line is refused at the line limit, having decoded little more
// than the line; one of endless good lines is read a call at a time in one line's room. Both as
// zstd and as gzip.
template <typename Endless>
void expectBombRefusedAndLinesRead() {
  {
    Endless bomb(kHeader + "tick 0  scriptRegister(", "1");
    std::istream in(&bomb);
    TraceReader reader;
    ASSERT_EQ(openTrace(in, reader), ReadStatus::call) << reader.problem.what;
    calls::Call call;
    EXPECT_EQ(readCall(reader, call), ReadStatus::malformed);
    EXPECT_EQ(reader.problem.line, 2);
    EXPECT_THAT(reader.problem.what, HasSubstr("a line longer than 1048576 bytes"));
    // A block or two of the source, whatever it expands to.
    EXPECT_LT(reader.text->sourceRead().count, std::uint64_t{256} << 10);
    EXPECT_LT(reader.line.capacity(), std::size_t{4} << 20);
  }
  {
    Endless lines(kHeader + kLoad + "tick 1  scriptStart()\n", "tick 1  isEntityDead(101) -> 0\n");
    std::istream in(&lines);
    TraceReader reader;
    ASSERT_EQ(openTrace(in, reader), ReadStatus::call) << reader.problem.what;
    calls::Call call;
    for (int i = 0; i < 200000; ++i) {
      ASSERT_EQ(readCall(reader, call), ReadStatus::call) << reader.problem.what;
    }
    EXPECT_EQ(call.kind, calls::CallKind::isEntityDead);
    EXPECT_LT(reader.line.capacity(), 4096u);
  }
}

TEST(TraceReaderTest, ACompressionBombIsRefusedAtTheLineLimitOrReadALineAtATime) {
  {
    SCOPED_TRACE("zstd");
    expectBombRefusedAndLinesRead<EndlessZstd>();
  }
  {
    SCOPED_TRACE("gzip");
    expectBombRefusedAndLinesRead<EndlessGzip>();
  }
}

// What the source gave is counted and summed as it is read, the rest too once drained: plain or
// compressed, the file's own bytes.
TEST(TraceReaderTest, CountsAndSumsTheSourcesBytes) {
  for (const std::string& bytes : {kWhole, zstdOf(kWhole), gzipOf(kWhole)}) {
    SourceBytes expected;
    addSourceBytes(expected, bytes.data(), bytes.size());
    EXPECT_EQ(expected.crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                  static_cast<uInt>(bytes.size())));
    std::istringstream in(bytes);
    TraceReader reader;
    ASSERT_EQ(openTrace(in, reader), ReadStatus::call);
    reader.text->drainSource();
    EXPECT_EQ(reader.text->sourceRead(), expected);
    calls::Call call;
    EXPECT_EQ(readCall(reader, call), ReadStatus::end);
  }
}

}  // namespace
}  // namespace trace
