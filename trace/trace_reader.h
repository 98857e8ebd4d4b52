// Reads a trace as it streams, from any std::istream, one typed record (or one tick) at a time,
// never holding the file. A malformed trace is reported with its line and what is wrong; a trace
// that simply stops (a crash, a failed write, the cap) is an ending, not an error.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "trace/trace_records.h"

// A replay host reads it like this:
//
//   trace::TraceReader reader;
//   if (trace::checkTrace(file).status == trace::ReadStatus::malformed) ... refuse, play nothing
//   trace::openTrace(in, reader);           // again from the start; reader.header is the header
//   trace::TraceTick tick;
//   while (trace::readTick(reader, tick) == trace::ReadStatus::record) {
//     for (const trace::Record& record : tick.records) ... answer the plugin's calls in order
//     if (!tick.complete) ... the rest of the trace: maybe a cut tick, the unload, the closing
//   }
//   ... reader.ending says how the trace ended, reader.problem what was wrong
//
// Each NativeCall holds what the plugin asked (the hash and the arguments: words, strings by
// content, which were out-pointers) and what the host answered (the slot, or the text or null,
// and the out-values). A replay host builds the same from the plugin's call, reading each word by
// its wordRole (trace_format.h), compares hash and arguments with operator==, and hands out the
// answer; formatAsk and formatEntry give the lines for its messages.
namespace trace {

// What makes a trace unreadable, and where.
struct TraceProblem {
  int line = 0;  // from 1
  std::string what;
};
// "file:line: what", for a message that puts the place first.
std::string describeProblem(const std::string& file, const TraceProblem& problem);

// How the trace ended.
struct TraceEnding {
  bool closed = false;    // with its closing line; otherwise it stops without one (cut)
  Closing closing;        // when closed
  int completeTicks = 0;  // ticks that reached their scriptWait
  // The trace stops inside a tick: the plugin's calls after the last scriptWait (a cap reached
  // mid-tick, a game that stopped), or a last line without its line feed.
  bool insideTick = false;
  int lines = 0;  // complete lines read, the header included
};

enum class ReadStatus {
  record,     // a record (or a tick) was read
  end,        // nothing more: reader.ending says how the trace ended
  malformed,  // reader.problem says where and what; nothing more is read
};

// The reader's state; fill it with openTrace.
struct TraceReader {
  std::istream* in = nullptr;
  Header header;
  TraceEnding ending;
  TraceProblem problem;
  ReadStatus status = ReadStatus::end;  // the last status, repeated once the reading is over
  bool scriptCallsInTick = false;       // listings or natives since the last scriptWait
  std::string line;                     // the line being read, its storage kept
};

// Reads and checks the header: malformed when the stream is not a trace, or one of a format
// version this reader does not know. The stream must stay alive while the reader is used.
ReadStatus openTrace(std::istream& in, TraceReader& reader);

// The next record into `record` (its storage reused), or end, or malformed.
ReadStatus readRecord(TraceReader& reader, Record& record);

// The records of one tick, up to and including its scriptWait (complete), or, at the end of the
// trace, whatever follows the last scriptWait (not complete): a tick cut short, the unload, the
// closing line. Returns end once nothing is left.
struct TraceTick {
  std::vector<Record> records;
  bool complete = false;
};
ReadStatus readTick(TraceReader& reader, TraceTick& tick);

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
