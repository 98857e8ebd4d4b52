// Reads a trace as it streams, from any std::istream, one call at a time, never holding more
// than a line: plain text, or a zstd frame or gzip stream of it (known by its first bytes),
// decoded as it is read. A malformed trace is reported with its line and what is wrong, a damaged
// frame or stream where decoding fails; a trace that simply stops (a crash, a failed write, the
// cap, a frame or stream cut short) is an ending, not an error.
//
//   trace::TraceReader reader;
//   if (trace::openTrace(in, reader) != trace::ReadStatus::call) ... reader.problem says why
//   calls::Call call;
//   while (trace::readCall(reader, call) == trace::ReadStatus::call) ... reader.lineOfCall
//   ... reader.ending says how the trace ended, reader.problem what was wrong
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "calls/call.h"
#include "calls/call_line.h"
#include "trace/trace_file.h"
#include "trace/trace_text.h"

namespace trace {

// What makes a trace unreadable, and where.
struct TraceProblem {
  std::int64_t line = 0;  // from 1
  std::string what;
};
// "file:line: what", for a message that puts the place first.
std::string describeProblem(const std::string& file, const TraceProblem& problem);

// How the trace ended.
struct TraceEnding {
  bool closed = false;             // with its closing line; otherwise it stops without one (cut)
  Closing closing;                 // when closed
  std::int64_t completeTicks = 0;  // ticks that reached their scriptWait
  // The trace stops inside a tick: calls of the script after the last scriptWait (a cap reached
  // mid-tick, a game that stopped), or a last line without its line feed.
  bool insideTick = false;
  bool lastLineCut = false;  // its last line has no line feed, and is not read
  bool unloading = false;    // the last call read undid a registration: the game was unloading

  std::int64_t lines = 0;            // complete lines read, the header included
  Packing packing = Packing::plain;  // how the file holds the text
  bool streamCut = false;            // a compressed stream that stops before its end
};

enum class ReadStatus {
  call,       // a call was read
  end,        // nothing more: reader.ending says how the trace ended
  malformed,  // reader.problem says where and what; nothing more is read
};

// The reader's state; fill it with openTrace.
struct TraceReader {
  std::unique_ptr<TraceText> text;  // the stream's text, decoded as it is read
  Header header;
  TraceEnding ending;
  TraceProblem problem;
  ReadStatus status = ReadStatus::end;  // the last status, repeated once the reading is over
  std::int64_t lineOfCall = 0;          // the line of the call read last
  std::int64_t tick = 0;                // the tick the next call counts in
  bool started = false;                 // the host has started the script: a scriptStart was read
  std::string line;                     // the line being read, its storage kept
  calls::LineStore store;               // what the call read last points into
};

// Reads and checks the header: malformed when the stream is not a trace (an archive of one
// included, but a zstd frame or gzip stream, which is read), or one of a format version this
// reader does not read. The stream must stay alive while the reader is used.
ReadStatus openTrace(std::istream& in, TraceReader& reader);

// The next call into `call`, its views good until the next read; or end, or malformed.
ReadStatus readCall(TraceReader& reader, calls::Call& call);

// One pass over a whole trace that keeps nothing but the answer, so that a trace can be refused
// before anything of it is played.
struct TraceCheck {
  ReadStatus status = ReadStatus::end;  // end: well formed; malformed: see problem
  Header header;
  TraceEnding ending;
  TraceProblem problem;
};
TraceCheck checkTrace(std::istream& in);

}  // namespace trace
