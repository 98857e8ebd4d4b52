// The recorded binary: every load of the plugin writes a real file, in memory-backed /dev/shm where
// there is one, so that the disk's moods stay out of the times.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "bench/recording_binary.h"
#include "trace/recorder.h"
#include "trace/recorder_ring.h"
#include "trace/trace_folder.h"
#include "trace/trace_text.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

fs::path folder() {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("twinholster_recording_bench_" + std::to_string(::getpid()));
}

// The end of the trace's text, and whether its zstd frame ends whole, by the trace reader's
// decoding.
std::string textEnd(const fs::path& file, bool& whole) {
  std::ifstream in(file, std::ios::binary);
  trace::TraceText text(*in.rdbuf());
  std::string tail;
  char block[1 << 16];
  for (std::streamsize got; (got = text.sgetn(block, sizeof block)) > 0;) {
    tail.append(block, static_cast<std::size_t>(got));
    if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
  }
  whole = text.packing() == trace::Packing::zstd && text.end() == trace::TextEnd::complete;
  return tail;
}

}  // namespace

void prepareRecording() {
  fs::create_directories(folder());
  trace::setTraceFolder(folder().string());
  trace::setSizeCap(std::numeric_limits<std::uint64_t>::max());
  trace::setRingRoom(trace::kRingBytes);
}

bool recordingNow() {
  return trace::isRecording();
}

void awaitWriter() {
  trace::awaitWritten();
}

bool finishRecording(std::uint64_t& bytes, std::string& why) {
  std::vector<fs::path> traces;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder())) {
    traces.push_back(entry.path());
  }
  bytes = 0;
  bool whole = false;
  if (traces.size() != 1) {
    why = std::to_string(traces.size()) + " traces where the load should have left one";
  } else {
    bytes = fs::file_size(traces[0]);
    const std::string closing = "\nend unloaded\n";
    const std::string tail = textEnd(traces[0], whole);
    if (!whole) {
      why = "the trace is not one whole zstd frame";
    } else if (tail.size() < closing.size() ||
               tail.compare(tail.size() - closing.size(), closing.size(), closing) != 0) {
      whole = false;
      why = "the trace does not end with the closing line of an unload";
    }
  }
  fs::remove_all(folder());
  return whole;
}

}  // namespace bench
