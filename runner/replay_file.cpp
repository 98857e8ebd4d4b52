/*
 * Reads a trace through once before it is played and puts what it learnt into words.
 * readReplayFile opens the file with openTraceFile, runs every call past the trace reader and
 * fills a ReplayFile, which it leaves untouched when it fails. The remaining functions only read
 * that struct: changedSinceChecked holds its byte record against that of the playing pass, and
 * describeEnding builds its sentence on recordingEnd.
 */
#include "runner/replay_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "calls/printable.h"
#include "runner/file_kind.h"
#include "runner/shown_text.h"

namespace runner {

namespace {

// A check that lasts more than a few seconds (a trace of hours) says on a terminal how far it
// has read; the line goes once the check is over. The share is of the file's own bytes, which
// for a compressed trace is of the compressed file.
struct CheckProgress {
  using Clock = std::chrono::steady_clock;
  std::string file;
  std::uint64_t size = 0;
  bool terminal = false;
  Clock::time_point start = Clock::now();
  Clock::time_point shown{};
  // Set once a line is out, so that the destructor erases only what was really printed.
  bool any = false;

  void at(std::uint64_t read) {
    const Clock::time_point now = Clock::now();
    // Nothing shows in the first two seconds, so a short check stays silent; after that at most
    // two updates a second.
    if (!terminal || now - start < std::chrono::seconds(2) ||
        now - shown < std::chrono::milliseconds(500)) {
      return;
    }
    shown = now;
    any = true;
    // A size of 0 (empty or unknown) gives 0 and avoids the division; the cap at 100 covers a file
    // that has grown since its size was taken. 50 MiB read of 200 gives 25.
    const auto percent = size == 0 ? 0 : std::min<std::uint64_t>(100, read * 100 / size);
    std::cerr << "\rtwinholster_runner: checking " << file << " before it is played: " << percent
              << "% of " << (size >> 20) << " MiB read " << std::flush;
  }
  // Runs on each way out of readReplayFile, the malformed one included, so the line is gone before
  // the caller has the error to print. The escape clears from the cursor to the end of the line.
  ~CheckProgress() {
    if (any) std::cerr << "\r\x1B[K" << std::flush;
  }
  CheckProgress() = default;
  // A copy would have a destructor of its own and clear the terminal line a second time.
  CheckProgress(const CheckProgress&) = delete;
  CheckProgress& operator=(const CheckProgress&) = delete;
};

}  // namespace

bool openTraceFile(const std::string& file, std::ifstream& in, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  // Asked before the open, because opening a FIFO to read can block until something writes to it.
  // Links are followed, so a link to a regular file passes.
  const fs::file_status status = fs::status(file, code);
  if (code) {
    error = shownPath(file) + ": cannot be read: " + code.message();
    return false;
  }
  if (const char* other = otherThanFile(status.type())) {
    error = shownPath(file) + ": is " + other +
            ", not a regular file; a trace is read twice, so only a file is";
    return false;
  }
  in.open(file, std::ios::binary);
  if (!in) {
    error = shownPath(file) + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool readReplayFile(const std::string& file, ReplayFile& replay, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  // It is read twice, once here and once as it plays.
  std::ifstream in;
  if (!openTraceFile(file, in, error)) return false;
  trace::TraceReader reader;
  CheckProgress progress;
  progress.file = calls::printable(file, calls::Quoting::bare);
  // Only the progress line needs the size, so a failure here does not stop the check; it becomes
  // 0, since file_size returns a huge value on error.
  const std::uintmax_t size = fs::file_size(file, code);
  progress.size = code ? 0 : size;
  progress.terminal = ::isatty(STDERR_FILENO) == 1;
  std::uint64_t callsRead = 0;
  // The widest subjects: the lowest and highest handle, the highest key code.
  sim::Handle lowest = 0;
  // Only the extremes are kept, as they give the longest labels: with a highest handle of 1234567
  // the width is the 11 characters of "ped 1234567", and it is never under the 7 of "listing".
  sim::Handle highest = 0;
  std::uint32_t highestKey = 0;
  // Tells a trace without key messages from one whose highest key code is 0.
  bool anyKey = false;
  if (trace::openTrace(in, reader) == trace::ReadStatus::call) {
    calls::Call call;
    while (trace::readCall(reader, call) == trace::ReadStatus::call) {
      // The clock is looked at once in 65536 calls, to keep its cost out of the loop.
      if (++callsRead % 65536 == 0) progress.at(reader.text->sourceRead().count);
      if (call.kind == calls::CallKind::worldGetAllPeds) {
        for (const sim::Handle ped : call.listed) {
          // The lowest matters because a minus sign takes a column too; it leaves 0 only for a
          // negative handle.
          lowest = std::min(lowest, ped);
          highest = std::max(highest, ped);
        }
      } else if (call.kind == calls::CallKind::keyboardMessage && call.wordCount > 0) {
        highestKey = std::max(highestKey, static_cast<std::uint32_t>(call.words[0]));
        anyKey = true;
      }
    }
  }
  // Reached whether the opening or a later call ended the reading; only a malformed trace is
  // refused, and one that merely stops early is accepted with its ending noted.
  if (reader.status == trace::ReadStatus::malformed) {
    error = trace::describeProblem(shownPath(file), reader.problem);
    return false;
  }
  replay = ReplayFile{};
  replay.header = reader.header;
  replay.ending = reader.ending;
  // Drained before the record is taken, so that it covers the whole file and not just what the
  // calls needed.
  reader.text->drainSource();
  replay.bytes = reader.text->sourceRead();
  replay.scenario.file = file;
  replay.scenario.title = "a game recorded " + reader.header.started;
  // The run's length is the trace's own (ReplayFile::ending), which no scenario's bound limits.
  replay.widestSubject =
      std::max({std::string("listing").size(), ("ped " + std::to_string(lowest)).size(),
                ("ped " + std::to_string(highest)).size(),
                anyKey ? ("key " + std::to_string(highestKey)).size() : 0});
  return true;
}

std::string changedSinceChecked(const std::string& file, const ReplayFile& replay,
                                const trace::SourceBytes& played) {
  const trace::SourceBytes& checked = replay.bytes;
  if (played == checked) return {};
  const std::string bytes = std::to_string(checked.count) + " bytes";
  std::string how;
  if (played.count > checked.count) {
    how = "it grew from " + bytes + " to " + std::to_string(played.count) +
          " after it was checked (is a game still recording it?)";
  } else if (played.count < checked.count) {
    how =
        "it shrank from " + bytes + " to " + std::to_string(played.count) + " after it was checked";
  } else {
    // Same length but unequal records: a comparison of sizes alone would miss this.
    how = "its " + bytes + " are not the ones checked";
  }
  return file +
         ": the trace changed while it was replayed: it is read once to check it and again to "
         "play it, and " +
         how + ", so what was played is not the trace that was checked";
}

RecordingEnd recordingEnd(const ReplayFile& replay) {
  const trace::TraceEnding& ending = replay.ending;
  RecordingEnd end;
  if (ending.closed && ending.closing.reason == trace::EndReason::unloaded) return end;
  end.early = true;
  // With 4 complete ticks this is 5, both for "inside tick 5" and for "after tick 4".
  end.tick = ending.completeTicks + 1;
  if (ending.insideTick) {
    end.where = "inside tick " + std::to_string(end.tick);
  } else if (ending.unloading && !ending.closed) {
    end.where = "while the plugin unloads, after tick " + std::to_string(ending.completeTicks);
  } else if (ending.completeTicks == 0) {
    // Said with the load, as the recording counts it.
    end.tick = 0;
    end.where = "before the first tick";
  } else {
    end.where = "after tick " + std::to_string(ending.completeTicks);
  }
  if (!ending.closed) {
    // All the trace can say: the game did not unload the plugin while it was written down.
    end.why = ending.unloading ? "it has no closing line and its unload is not whole, so the game "
                                 "stopped while it unloaded the plugin: it was killed or crashed"
                               : "it has no closing line (the plugin was never unloaded in it), so "
                                 "the game was killed or crashed";
    end.why += ", or the recorder could not write on (a full disk, a folder gone)";
    if (ending.lastLineCut) end.why += "; its last line is cut short";
    if (ending.streamCut) {
      end.why +=
          std::string("; its ") + trace::streamNamed(ending.packing) + " stops before its end";
    }
    // Without a closing line there is no closing reason to look at, so the switch is not reached.
    return end;
  }
  switch (ending.closing.reason) {
    case trace::EndReason::sizeCap:
      end.why = "it reached its size cap of " + std::to_string(ending.closing.sizeCap) + " bytes";
      break;
    case trace::EndReason::writerBehind:
      end.why =
          "the recording build's writer fell behind the game and its room for the calls was full";
      break;
    case trace::EndReason::unrecordable:
      end.why = "the plugin made a call no line can hold (" + ending.closing.what + ")";
      break;
    // Already returned at the top; listed so that the switch names this reason too.
    case trace::EndReason::unloaded:
      break;
  }
  end.why += ", and the plugin played on unrecorded";
  return end;
}

std::string describeEnding(const ReplayFile& replay) {
  const RecordingEnd end = recordingEnd(replay);
  if (!end.early) return {};
  const std::int64_t ticks = replay.ending.completeTicks;
  // With 4 complete ticks and a cut in the next: "the recording ends inside tick 5: its 4 complete
  // ticks were played".
  return "the recording ends " + end.where + ": its " + std::to_string(ticks) + " complete tick" +
         (ticks == 1 ? " was" : "s were") + " played";
}

}  // namespace runner
