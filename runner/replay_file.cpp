#include "runner/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "runner/file_kind.h"
#include "runner/shown_text.h"

namespace runner {

bool readReplayFile(const std::string& file, ReplayFile& replay, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  // It is read twice, once here and once as it plays: only a file can be.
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
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = shownPath(file) + ": cannot be read: " + std::strerror(errno);
    return false;
  }
  trace::TraceReader reader;
  // The widest subjects: the lowest and highest handle, the highest key code.
  sim::Handle lowest = 0;
  sim::Handle highest = 0;
  std::uint32_t highestKey = 0;
  bool anyKey = false;
  if (trace::openTrace(in, reader) == trace::ReadStatus::call) {
    calls::Call call;
    while (trace::readCall(reader, call) == trace::ReadStatus::call) {
      if (call.kind == calls::CallKind::worldGetAllPeds) {
        for (const sim::Handle ped : call.listed) {
          lowest = std::min(lowest, ped);
          highest = std::max(highest, ped);
        }
      } else if (call.kind == calls::CallKind::keyboardMessage && call.wordCount > 0) {
        highestKey = std::max(highestKey, static_cast<std::uint32_t>(call.words[0]));
        anyKey = true;
      }
    }
  }
  if (reader.status == trace::ReadStatus::malformed) {
    error = trace::describeProblem(shownPath(file), reader.problem);
    return false;
  }
  replay = ReplayFile{};
  replay.header = reader.header;
  replay.ending = reader.ending;
  replay.scenario.file = file;
  replay.scenario.title = "a game recorded " + reader.header.started;
  // The run's length is the trace's own (ReplayFile::ending), which no scenario's bound limits.
  replay.widestSubject =
      std::max({std::string("listing").size(), ("ped " + std::to_string(lowest)).size(),
                ("ped " + std::to_string(highest)).size(),
                anyKey ? ("key " + std::to_string(highestKey)).size() : 0});
  return true;
}

std::string describeEnding(const ReplayFile& replay) {
  const trace::TraceEnding& ending = replay.ending;
  const std::string played = std::to_string(ending.completeTicks) + " complete tick" +
                             (ending.completeTicks == 1 ? "" : "s");
  std::string why;
  if (!ending.closed) {
    why = "the recording stops without its closing line (the game stopped, or a write failed)";
  } else if (ending.closing.reason == trace::EndReason::sizeCap) {
    why = "the recording reached its size cap of " + std::to_string(ending.closing.sizeCap) +
          " bytes";
  } else if (ending.closing.reason == trace::EndReason::unrecordable) {
    why = "the recording ended at a call it could not hold (" + ending.closing.what + ")";
  }
  if (ending.insideTick) {
    return "the trace ends inside tick " + std::to_string(ending.completeTicks + 1) + ": " +
           (why.empty() ? std::string("it was cut short") : why) + "; its " + played +
           " were played";
  }
  if (!why.empty()) return why + "; its " + played + " were played";
  return {};
}

}  // namespace runner
