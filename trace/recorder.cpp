// The recording's lines go into one fixed buffer, room for the longest line a trace may hold,
// that goes out at the end of every tick, when the next line might not fit, and at load and
// unload. The cap is checked before each line against an upper bound of its length, so that the
// file never outgrows it, closing line included.
#include "trace/recorder.h"

#include "calls/call_line.h"
#include "trace/trace_file.h"
#include "trace/trace_platform.h"

#ifndef TWINHOLSTER_VERSION
#error "the build passes the plugin's version"
#endif

namespace trace {

namespace {

constexpr std::size_t kBufferBytes = kMaxLineBytes + (64 << 10);
static_assert(128 + kClosingRoom <= kMinSizeCap, "the header and the closing line fit");

enum class State {
  idle,       // no recording: the plugin is not registered
  recording,  // the file is open and every call goes into it
  stopped,    // creation, a write or the cap ended the recording; the plugin plays on
};

struct Recording {
  State state = State::idle;
  TraceFile file;
  std::uint64_t sizeCap = kDefaultSizeCap;
  std::uint64_t flushed = 0;  // bytes already in the file
  std::size_t used = 0;       // bytes waiting in the buffer
  std::int64_t tick = 0;      // the tick the next call is counted in
  char buffer[kBufferBytes];
};

Recording recording;
std::uint64_t nextSizeCap = kDefaultSizeCap;

// Holds the lock for one line, or one change of state.
struct Locked {
  Locked() { lockTrace(); }
  ~Locked() { unlockTrace(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
};

void stop() {
  closeFile(recording.file);
  recording.state = State::stopped;
  recording.used = 0;
}

// A failed write ends the recording at once: nothing more is tried until the next load.
bool flush() {
  if (recording.used == 0) return true;
  if (!writeAll(recording.file, recording.buffer, recording.used)) {
    stop();
    return false;
  }
  recording.flushed += recording.used;
  recording.used = 0;
  return true;
}

// Room for `bytes` more at the end of the buffer; false when the recording has stopped.
bool ensure(std::size_t bytes) {
  return kBufferBytes - recording.used >= bytes || flush();
}

char* cursor() {
  return recording.buffer + recording.used;
}

void advanceTo(char* end) {
  *end++ = '\n';
  recording.used = static_cast<std::size_t>(end - recording.buffer);
}

// The closing line, written into the room kept for it, and the file closed.
void close(EndReason reason, const char* what) {
  if (recording.state != State::recording || !ensure(kClosingRoom)) return;
  advanceTo(putClosing(cursor(), reason, recording.sizeCap, what == nullptr ? "" : what));
  if (flush()) stop();
}

// twinholster-trace-YYYYMMDD-HHMMSS.txt, or with -2 to -99 when a file of that second exists;
// then the header line, into the empty buffer.
bool createTraceFile() {
  const LocalTime now = localTimeNow();
  char name[64];
  char* at = name;
  auto put = [&at](const char* text) {
    while (*text != '\0') *at++ = *text++;
  };
  auto putNumber = [&at](int value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    at += digits;
  };
  put("twinholster-trace-");
  putNumber(now.year, 4);
  putNumber(now.month, 2);
  putNumber(now.day, 2);
  put("-");
  putNumber(now.hour, 2);
  putNumber(now.minute, 2);
  putNumber(now.second, 2);
  char* const stem = at;
  for (int attempt = 1;; ++attempt) {
    at = stem;
    if (attempt > 1) {
      put("-");
      putNumber(attempt, attempt < 10 ? 1 : 2);
    }
    put(".txt");
    *at = '\0';
    if (createBesideModule(name, recording.file)) break;
    if (attempt == 99) return false;
  }
  advanceTo(putHeader(cursor(), TWINHOLSTER_VERSION, now.year, now.month, now.day, now.hour,
                      now.minute, now.second));
  return true;
}

}  // namespace

void setSizeCap(std::uint64_t bytes) noexcept {
  const Locked locked;
  nextSizeCap = bytes < kMinSizeCap ? kMinSizeCap : bytes;
}

bool isRecording() noexcept {
  const Locked locked;
  return recording.state == State::recording;
}

void beginRecording() noexcept {
  const Locked locked;
  if (recording.state != State::idle) return;
  recording.sizeCap = nextSizeCap;
  recording.flushed = 0;
  recording.used = 0;
  recording.tick = 0;
  recording.state = State::stopped;
  if (createTraceFile()) recording.state = State::recording;
}

void endRecording() noexcept {
  const Locked locked;
  close(EndReason::unloaded, nullptr);
  closeFile(recording.file);
  recording.state = State::idle;
}

void recordCall(calls::Call& call) noexcept {
  const Locked locked;
  if (recording.state != State::recording) return;
  if (!calls::isRegistration(call.kind) && recording.tick == 0) recording.tick = 1;
  call.tick = recording.tick;
  const std::size_t bound = calls::lineBound(call) + 1;
  if (bound > kMaxLineBytes) {
    close(EndReason::unrecordable, "long-line");
    return;
  }
  if (recording.flushed + recording.used + bound + kClosingRoom > recording.sizeCap) {
    close(EndReason::sizeCap, nullptr);
    return;
  }
  if (!ensure(bound)) return;
  advanceTo(calls::putLine(cursor(), call));
  // The tick's lines go out before the host resumes anything else, so that a game that crashes
  // loses at most the tick it was in; load and unload at once, so that a game that stops before
  // its first tick still leaves a trace that says the plugin was loaded.
  if (call.kind == calls::CallKind::scriptWait) {
    ++recording.tick;
    flush();
  } else if (calls::isRegistration(call.kind)) {
    flush();
  }
}

void stopUnrecordable(const char* what) noexcept {
  const Locked locked;
  close(EndReason::unrecordable, what);
}

}  // namespace trace
