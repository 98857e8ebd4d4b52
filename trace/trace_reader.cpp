// The trace's lines read in order: the header, then calls as the call log writes them, each
// counted in the tick the recording counts it in, then at most a closing line.
#include "trace/trace_reader.h"

#include <array>
#include <string_view>

#include "calls/printable.h"

namespace trace {

namespace {

// A line without its line feed (and a carriage return before it, as a mailer may add). Stops
// reading a line once it is too long, so that no input makes it hold more than that.
LineRead readLine(TraceText& text, std::string& line) {
  // Room for a carriage return past the longest line.
  LineRead read = text.readLine(line, kMaxLineBytes + 1);
  if (read == LineRead::complete) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) read = LineRead::tooLong;
  }
  return read;
}

ReadStatus malformed(TraceReader& reader, std::int64_t line, std::string what) {
  reader.problem = TraceProblem{line, std::move(what)};
  reader.status = ReadStatus::malformed;
  return reader.status;
}

ReadStatus ended(TraceReader& reader) {
  reader.status = ReadStatus::end;
  return reader.status;
}

std::string tooLong() {
  return "a line longer than " + std::to_string(kMaxLineBytes) + " bytes";
}

// What a player is likely to send instead of the trace itself.
struct Archive {
  std::string_view magic;
  const char* what;
};
constexpr Archive kArchives[] = {
    {"PK\x03\x04", "a .zip archive"},
    // Within a compressed file: the outer one is read.
    {"\x28\xB5\x2F\xFD", "a .zst file"},
    {"\x1F\x8B", "a .gz file"},
    {"7z\xBC\xAF\x27\x1C", "a .7z archive"},
    {"\xFD"
     "7zXZ",
     "an .xz file"},
    {"BZh", "a .bz2 file"},
};

const char* archiveIn(std::string_view start) {
  for (const Archive& archive : kArchives) {
    if (start.substr(0, archive.magic.size()) == archive.magic) return archive.what;
  }
  return nullptr;
}

// The text has ended before a line: a damaged stream is refused where decoding failed, with
// the tick it failed in, and a cut one is said to be.
bool damagedAtEnd(TraceReader& reader, std::int64_t line, bool afterClosing = false) {
  const TraceText& text = *reader.text;
  reader.ending.streamCut = text.end() == TextEnd::cut;
  if (text.end() != TextEnd::damaged) return false;
  const std::string where = line == 1          ? std::string("in its header line")
                            : afterClosing     ? std::string("after its closing line")
                            : reader.tick == 0 ? std::string("while the plugin loads (tick 0)")
                                               : "in tick " + std::to_string(reader.tick);
  malformed(reader, line,
            std::string(fileNamed(text.packing())) + " is damaged: decoding fails here, " + where +
                " (" + text.fault() + ")");
  return true;
}

}  // namespace

std::string describeProblem(const std::string& file, const TraceProblem& problem) {
  return file + ":" + std::to_string(problem.line) + ": " + problem.what;
}

ReadStatus openTrace(std::istream& in, TraceReader& reader) {
  reader.header = Header{};
  reader.ending = TraceEnding{};
  reader.problem = TraceProblem{};
  reader.lineOfCall = 0;
  reader.tick = 0;
  reader.started = false;
  std::streambuf* source = in.rdbuf();
  if (source == nullptr) {
    reader.text.reset();
    return malformed(reader, 1, "not a trace: the stream cannot be read");
  }
  reader.text = std::make_unique<TraceText>(*source);
  const LineRead read = readLine(*reader.text, reader.line);
  const Packing packing = reader.text->packing();
  reader.ending.packing = packing;
  const bool compressed = packing != Packing::plain;
  if (const char* archive = archiveIn(reader.line)) {
    return malformed(reader, 1,
                     (compressed ? std::string(fileNamed(packing)) + " holds " : std::string()) +
                         archive +
                         ", not a trace: unpack it first and replay the "
                         "twinholster-trace-YYYYMMDD-HHMMSS.txt.zst (or .txt) inside");
  }
  switch (read) {
    case LineRead::none:
      if (damagedAtEnd(reader, 1)) return reader.status;
      if (!compressed) return malformed(reader, 1, "not a trace: the file is empty");
      return malformed(
          reader, 1,
          "not a trace: " + std::string(fileNamed(packing)) +
              (reader.ending.streamCut ? " is cut short before its first line" : " holds nothing"));
    case LineRead::tooLong:
      return malformed(reader, 1, "not a trace: " + tooLong());
    case LineRead::cut:
      if (damagedAtEnd(reader, 1)) return reader.status;
      if (reader.line.starts_with(kMagic) || kMagic.starts_with(reader.line)) {
        return malformed(reader, 1, "the header line is cut short");
      }
      break;
    case LineRead::complete:
      break;
  }
  std::string error;
  if (!parseHeader(reader.line, reader.header, error)) return malformed(reader, 1, error);
  reader.ending.lines = 1;
  reader.status = ReadStatus::call;
  return reader.status;
}

ReadStatus readCall(TraceReader& reader, calls::Call& call) {
  if (reader.status != ReadStatus::call || reader.text == nullptr) return reader.status;
  TraceEnding& ending = reader.ending;
  const std::int64_t number = ending.lines + 1;
  switch (readLine(*reader.text, reader.line)) {
    case LineRead::none:
      if (damagedAtEnd(reader, number)) return reader.status;
      return ended(reader);
    case LineRead::cut:
      if (damagedAtEnd(reader, number)) return reader.status;
      ending.insideTick = true;
      ending.lastLineCut = true;
      return ended(reader);
    case LineRead::tooLong:
      return malformed(reader, number, tooLong());
    case LineRead::complete:
      break;
  }
  ending.lines = number;
  std::string error;
  if (isClosing(reader.line)) {
    if (!parseClosing(reader.line, ending.closing, error)) return malformed(reader, number, error);
    ending.closed = true;
    // Nothing may follow it, not even a line cut short.
    if (readLine(*reader.text, reader.line) != LineRead::none) {
      return malformed(reader, number + 1, "a line after the closing line");
    }
    if (damagedAtEnd(reader, number + 1, true)) return reader.status;
    return ended(reader);
  }
  if (reader.line.rfind(kMagic, 0) == 0) return malformed(reader, number, "a second header");
  if (!calls::parseLine(reader.line, call, reader.store, error)) {
    return malformed(reader, number, error);
  }
  // The tick each call counts in: 0 for the registrations while loading, then from 1.
  if (!calls::isRegistration(call.kind) && reader.tick == 0) reader.tick = 1;
  if (call.tick != reader.tick) {
    return malformed(reader, number,
                     "a call of tick " + std::to_string(call.tick) + " where tick " +
                         std::to_string(reader.tick) + " belongs");
  }
  // The script calls only once the host has started it, as a replay starts it.
  if (call.kind == calls::CallKind::scriptStart) reader.started = true;
  if (call.from == calls::Context::script && !reader.started) {
    return malformed(reader, number,
                     "a call of the script before any scriptStart: the host never started it");
  }
  reader.lineOfCall = number;
  ending.unloading = call.kind == calls::CallKind::scriptUnregister ||
                     call.kind == calls::CallKind::keyboardHandlerUnregister;
  if (call.kind == calls::CallKind::scriptWait) {
    ++reader.tick;
    ++ending.completeTicks;
    ending.insideTick = false;
  } else if (call.kind != calls::CallKind::keyboardMessage && !calls::isRegistration(call.kind)) {
    ending.insideTick = true;
  }
  return ReadStatus::call;
}

TraceCheck checkTrace(std::istream& in) {
  TraceReader reader;
  TraceCheck check;
  if (openTrace(in, reader) == ReadStatus::call) {
    calls::Call call;
    while (readCall(reader, call) == ReadStatus::call) {
    }
  }
  check.status = reader.status;
  check.header = reader.header;
  check.ending = reader.ending;
  check.problem = reader.problem;
  return check;
}

}  // namespace trace
