// The recording's lines, written field by field into one fixed buffer that goes out at the end of
// every tick, when it fills, and at load and unload. The cap is checked before each line against
// an upper bound of its length, so that the file never outgrows it, closing line included.
#include "trace/recorder.h"

#include <cstring>

#include "trace/trace_format.h"
#include "trace/trace_platform.h"
#include "trace/trace_text.h"

#ifndef TWINHOLSTER_VERSION
#error "the build passes the plugin's version"
#endif

namespace trace {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
// Room for every line but its strings and handles: a native's keyword, hash, 32 words, answer
// and four out-values take about 700 bytes.
constexpr std::size_t kFixedRoom = 1024;
// Kept free below the cap for the closing line.
constexpr std::size_t kClosingRoom = 64;
static_assert(kFixedRoom + kClosingRoom <= kMinSizeCap, "the header and the closing line fit");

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

template <std::size_t N>
char* put(char* at, const char (&literal)[N]) {
  std::memcpy(at, literal, N - 1);
  return at + N - 1;
}

// Zero-padded to `digits`, as dates and times are written.
char* putPadded(char* at, int value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return at + digits;
}

void advanceTo(char* end) {
  recording.used = static_cast<std::size_t>(end - recording.buffer);
}

void putText(const char* text) {
  char* at = cursor();
  while (*text != '\0') *at++ = *text++;
  advanceTo(at);
}

// The closing line, written into the room kept for it, and the file closed.
void writeClosingLine(EndReason reason, const char* what) {
  putText("end ");
  switch (reason) {
    case EndReason::unloaded:
      putText("unloaded");
      break;
    case EndReason::sizeCap:
      putText("size-cap ");
      advanceTo(putDecimal(cursor(), recording.sizeCap));
      break;
    case EndReason::unrecordable:
      putText("unrecordable ");
      putText(what);
      break;
  }
  putText("\n");
  if (flush()) stop();
}

// Whether a line of at most `bound` bytes, line feed included, may go into the trace. When it
// may not, the recording ends here with its closing line.
bool roomFor(std::size_t bound) {
  if (recording.state != State::recording) return false;
  if (bound > kMaxLineBytes) {
    if (ensure(kClosingRoom)) writeClosingLine(EndReason::unrecordable, "long-line");
    return false;
  }
  if (recording.flushed + recording.used + bound + kClosingRoom > recording.sizeCap) {
    if (ensure(kClosingRoom)) writeClosingLine(EndReason::sizeCap, nullptr);
    return false;
  }
  return ensure(kFixedRoom);
}

// A quoted string, byte by byte, flushing as the buffer fills: a long name may be larger than
// the buffer. False when a write failed on the way.
bool putQuoted(const char* text) {
  if (!ensure(kMaxEscapedByteChars)) return false;
  *cursor() = '"';
  ++recording.used;
  for (; *text != '\0'; ++text) {
    if (!ensure(kMaxEscapedByteChars + 1)) return false;
    advanceTo(putEscapedByte(cursor(), static_cast<unsigned char>(*text)));
  }
  *cursor() = '"';
  ++recording.used;
  return ensure(kFixedRoom);
}

const char* textAt(std::uint64_t word) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(word));
}

std::uint64_t outValueAt(std::uint64_t word) {
  std::uint64_t value = 0;
  std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(word)),
              sizeof value);
  return value;
}

void writeNative(std::uint64_t hash, const std::uint64_t* words, std::size_t count,
                 const std::uint64_t* slot) {
  std::size_t bound = kFixedRoom;
  for (std::size_t i = 0; i < count; ++i) {
    if (wordRole(hash, i) == WordRole::string && words[i] != 0) {
      bound += quotedLength(textAt(words[i]));
    }
  }
  const bool text = answersWithText(hash);
  if (text && *slot != 0) bound += quotedLength(textAt(*slot));
  if (!roomFor(bound)) return;

  char* at = cursor();
  at = putHex16(put(at, "native "), hash);
  bool outValues = false;
  for (std::size_t i = 0; i < count; ++i) {
    *at++ = ' ';
    const WordRole role = wordRole(hash, i);
    if (role == WordRole::value) {
      at = putHex(at, words[i]);
    } else if (words[i] == 0) {
      at = put(at, "null");
    } else if (role == WordRole::outPointer) {
      at = put(at, "out");
      outValues = true;
    } else {
      advanceTo(at);
      if (!putQuoted(textAt(words[i]))) return;
      at = cursor();
    }
  }
  at = put(at, " -> ");
  if (!text) {
    at = putHex(at, *slot);
  } else if (*slot == 0) {
    at = put(at, "null");
  } else {
    advanceTo(at);
    if (!putQuoted(textAt(*slot))) return;
    at = cursor();
  }
  if (outValues) {
    at = put(at, " out");
    for (std::size_t i = 0; i < count; ++i) {
      if (wordRole(hash, i) != WordRole::outPointer || words[i] == 0) continue;
      *at++ = ' ';
      at = putHex(at, outValueAt(words[i]));
    }
  }
  *at++ = '\n';
  advanceTo(at);
}

constexpr const char* kRegistrationNames[] = {"scriptRegister", "keyboardHandlerRegister",
                                              "scriptUnregister", "keyboardHandlerUnregister"};

// twinholster-trace-YYYYMMDD-HHMMSS.txt, or with -2 to -99 when a file of that second exists;
// then the header line, into the empty buffer.
bool createTraceFile() {
  const LocalTime now = localTimeNow();
  char name[64];
  char* at = put(name, "twinholster-trace-");
  at = putPadded(putPadded(putPadded(at, now.year, 4), now.month, 2), now.day, 2);
  at = put(at, "-");
  at = putPadded(putPadded(putPadded(at, now.hour, 2), now.minute, 2), now.second, 2);
  char* const stem = at;
  for (int attempt = 1;; ++attempt) {
    at = stem;
    if (attempt > 1) at = putDecimal(put(at, "-"), static_cast<std::uint64_t>(attempt));
    *put(at, ".txt") = '\0';
    if (createBesideModule(name, recording.file)) break;
    if (attempt == 99) return false;
  }

  at = putDecimal(put(put(cursor(), kMagic), " "), kFormatVersion);
  at = put(at, " plugin " TWINHOLSTER_VERSION " started ");
  at = put(putPadded(at, now.year, 4), "-");
  at = put(putPadded(at, now.month, 2), "-");
  at = put(putPadded(at, now.day, 2), "T");
  at = put(putPadded(at, now.hour, 2), ":");
  at = put(putPadded(at, now.minute, 2), ":");
  at = put(putPadded(at, now.second, 2), "\n");
  advanceTo(at);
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
  recording.state = State::stopped;
  if (createTraceFile()) recording.state = State::recording;
}

void endRecording() noexcept {
  const Locked locked;
  if (recording.state == State::recording && ensure(kClosingRoom)) {
    writeClosingLine(EndReason::unloaded, nullptr);
  }
  closeFile(recording.file);
  recording.state = State::idle;
}

void recordRegistration(Registration call) noexcept {
  const Locked locked;
  if (!roomFor(kFixedRoom)) return;
  putText(kRegistrationNames[static_cast<int>(call)]);
  putText("\n");
  // Load and unload go to the file at once: a game that stops before its first tick still
  // leaves a trace that says the plugin was loaded.
  flush();
}

void recordListing(std::int32_t capacity, std::int32_t count,
                   const std::int32_t* handles) noexcept {
  const Locked locked;
  if (recording.state != State::recording) return;
  const std::int32_t read = count <= 0 || capacity <= 0 ? 0 : count < capacity ? count : capacity;
  if (read > 0 && handles == nullptr) {
    if (ensure(kClosingRoom)) writeClosingLine(EndReason::unrecordable, "null-listing");
    return;
  }
  const auto listed = static_cast<std::size_t>(read);
  if (!roomFor(kFixedRoom + listed * (kMaxNumberChars + 1))) return;
  char* at = put(cursor(), "worldGetAllPeds ");
  at = putSigned(at, capacity);
  at = put(at, " -> ");
  at = putSigned(at, count);
  advanceTo(at);
  for (std::size_t i = 0; i < listed; ++i) {
    if (!ensure(kMaxNumberChars + 2)) return;
    at = cursor();
    *at++ = ' ';
    advanceTo(putSigned(at, handles[i]));
  }
  *cursor() = '\n';
  ++recording.used;
}

void recordNative(std::uint64_t hash, const std::uint64_t* words, std::size_t count,
                  const std::uint64_t* slot) noexcept {
  const Locked locked;
  if (recording.state != State::recording) return;
  if (slot == nullptr) {
    if (ensure(kClosingRoom)) writeClosingLine(EndReason::unrecordable, "null-result-slot");
    return;
  }
  writeNative(hash, words, count, slot);
}

void recordKeyboardMessage(const KeyboardMessage& message) noexcept {
  const Locked locked;
  if (!roomFor(kFixedRoom)) return;
  char* at = put(cursor(), "keyboardMessage ");
  at = putDecimal(at, message.key);
  for (std::int64_t value : {std::int64_t{message.repeats}, std::int64_t{message.scanCode},
                             std::int64_t{message.extended}, std::int64_t{message.withAlt},
                             std::int64_t{message.wasDown}, std::int64_t{message.isUp}}) {
    *at++ = ' ';
    at = putSigned(at, value);
  }
  *at++ = '\n';
  advanceTo(at);
}

void recordTickEnd(std::uint32_t milliseconds) noexcept {
  const Locked locked;
  if (!roomFor(kFixedRoom)) return;
  char* at = put(cursor(), "scriptWait ");
  at = putDecimal(at, milliseconds);
  *at++ = '\n';
  advanceTo(at);
  flush();
}

void stopUnrecordable(const char* what) noexcept {
  const Locked locked;
  if (recording.state == State::recording && ensure(kClosingRoom)) {
    writeClosingLine(EndReason::unrecordable, what);
  }
}

}  // namespace trace
