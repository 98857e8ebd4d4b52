// The recorded binary: every load of the plugin writes a real file, in memory-backed /dev/shm where
// there is one, so that the disk's moods stay out of the times; the write calls themselves are
// timed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "bench/recording_binary.h"
#include "trace/recorder.h"
#include "trace/trace_folder.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

fs::path folder() {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("twinholster_recording_bench_" + std::to_string(::getpid()));
}

}  // namespace

void prepareRecording() {
  fs::create_directories(folder());
  trace::setTraceFolder(folder().string());
  trace::setSizeCap(std::numeric_limits<std::uint64_t>::max());
}

bool recordingNow() {
  return trace::isRecording();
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
    std::ifstream in(traces[0], std::ios::binary);
    const std::string closing = "\nend unloaded\n";
    std::string tail(closing.size(), '\0');
    in.seekg(-static_cast<std::streamoff>(closing.size()), std::ios::end);
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    whole = tail == closing;
    if (!whole) why = "the trace does not end with the closing line of an unload";
  }
  fs::remove_all(folder());
  return whole;
}

}  // namespace bench
