// The plain binary: the plugin's host calls go straight to the simulated host; nothing records.
#include "bench/recording_binary.h"

namespace bench {

void prepareRecording() {}

bool recordingNow() {
  return true;
}

void awaitWriter() {}

bool finishRecording(std::uint64_t& bytes, std::string&) {
  bytes = 0;
  return true;
}

}  // namespace bench
