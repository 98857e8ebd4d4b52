// The writer's side of a recording. It takes the ring's records in order, gathers their lines
// in a chunk, and compresses the chunk into one zstd frame with its content checksum. The frame
// reaches a point a reader can decode up to (a flush, written out and put on the disk) after
// every load and unload line, every 60 ticks and at least once a second while anything waits; a
// file cut anywhere decodes to the last such point.
//
// The writer is a thread once the host makes its first call outside the loader; before that
// (the load's registrations) and when there is none (a load and unload with nothing between),
// the loader's own thread writes the same way. The cap is checked against an upper bound of the
// compressed bytes, so that the file never outgrows it, closing line included.
#include "trace/recorder.h"

#include <zstd.h>

#include <atomic>

#include "calls/call_line.h"
#include "trace/recorder_ring.h"
#include "trace/trace_file.h"
#include "trace/trace_platform.h"

#ifndef TWINHOLSTER_VERSION
#error "the build passes the plugin's version"
#endif

namespace trace {

namespace {

constexpr int kTicksBetweenPoints = 60;
constexpr std::uint64_t kMillisecondsBetweenPoints = 1000;
// Lines gathered before they are compressed, and the compressed bytes gathered before a write.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kOutBytes = std::size_t{64} << 10;
// zstd's fastest level, and a window of 1 MiB: a steady tick repeats the tick before line for
// line, which costs almost nothing while the tick before is in the window, and a tick of 1,024
// armed peds is a quarter of it (docs/performance.md has the levels and windows measured).
constexpr int kLevel = 1;
constexpr int kWindowLog = 20;
// The frame's header, at most: the first point writes it before its blocks.
constexpr std::uint64_t kFrameHeaderBytes = 18;
// What a flush makes of x bytes at most: blocks of at most 128 KiB, each stored as it is where
// compressing would not make it smaller, with a header of 3 bytes; one more block for the part
// before and after a block's boundary.
constexpr std::uint64_t pointBound(std::uint64_t x) {
  return x + 3 * (x / (std::uint64_t{128} << 10) + 2);
}
// What ending the frame after a point adds at most: the closing line's block, the last block
// (empty) and the checksum.
constexpr std::uint64_t kFinishBound = kClosingRoom + 3 + 3 + 4;
static_assert(kFrameHeaderBytes + pointBound(128 + 2 * 64) + kFinishBound <= kMinSizeCap,
              "the header, the load's lines and the closing line fit the smallest cap");

enum class State : std::uint8_t {
  idle,       // no recording: the plugin is not registered
  recording,  // begun: the file is open, or it could not be made and nothing is recorded
};

// Whether the writer's thread is there.
enum class Thread : std::uint8_t { none, starting, running, failed };

struct Writer {
  TraceFile file;
  ZSTD_CCtx* context = nullptr;  // made when the recording begins, with all its memory
  std::uint64_t produced = 0;    // compressed bytes made so far
  std::uint64_t sizeCap = kDefaultSizeCap;
  std::int64_t tick = 0;             // the tick the next call is counted in
  int ticksSincePoint = 0;           // scriptWaits since the last decodable point
  std::uint64_t outAtPoint = 0;      // compressed bytes up to that point
  std::uint64_t textSincePoint = 0;  // text since then, compressed or in the chunk
  std::uint64_t pointAt = 0;         // when it was reached, in steady milliseconds
  std::size_t chunkUsed = 0;
  std::size_t outUsed = 0;
  // Room for a chunk and the longest line after it.
  char chunk[kChunkBytes + kMaxLineBytes + 1];
  unsigned char out[kOutBytes];
};

State state = State::idle;
Writer writer;
RingRecord record;  // the writer's: the record it has taken
std::uint64_t nextSizeCap = kDefaultSizeCap;
std::atomic<Thread> thread{Thread::none};
// The file is finished or given up: nothing more is written.
std::atomic<bool> over{false};
// Taken by whoever writes: the writer's thread, or the loader's before there is one.
std::atomic_flag writing = ATOMIC_FLAG_INIT;
// Set while the writer's thread waits between its turns, with nothing of its own half done.
std::atomic<bool> writerIdle{false};
std::atomic<bool> writerHeld{false};

// The recording stops where it is: nothing more goes into the file, which keeps what reached it.
void giveUp() {
  closeRing();
  closeFile(writer.file);
  over.store(true, std::memory_order_release);
}

// Compresses what the chunk holds; with ZSTD_e_flush or ZSTD_e_end, everything the frame holds,
// written out. A failed write gives up.
bool compress(ZSTD_EndDirective mode) {
  ZSTD_inBuffer in{writer.chunk, writer.chunkUsed, 0};
  for (;;) {
    ZSTD_outBuffer out{writer.out, kOutBytes, writer.outUsed};
    const std::size_t left = ZSTD_compressStream2(writer.context, &out, &in, mode);
    writer.produced += out.pos - writer.outUsed;
    writer.outUsed = out.pos;
    if (ZSTD_isError(left)) {
      giveUp();
      return false;
    }
    const bool done = mode == ZSTD_e_continue ? in.pos == in.size : left == 0;
    if (writer.outUsed == kOutBytes || (done && mode != ZSTD_e_continue && writer.outUsed > 0)) {
      if (!writeAll(writer.file, reinterpret_cast<const char*>(writer.out), writer.outUsed)) {
        giveUp();
        return false;
      }
      writer.outUsed = 0;
    }
    if (done) break;
  }
  writer.chunkUsed = 0;
  return true;
}

// A point a reader can decode up to, in the file and on the disk.
bool reachPoint() {
  if (!compress(ZSTD_e_flush)) return false;
  flushToDisk(writer.file);
  writer.outAtPoint = writer.produced;
  writer.textSincePoint = 0;
  writer.ticksSincePoint = 0;
  writer.pointAt = steadyMilliseconds();
  return true;
}

// The closing line, the frame ended and the file closed.
void finish(EndReason reason, const char* what) {
  char* const start = writer.chunk + writer.chunkUsed;
  char* end = putClosing(start, reason, writer.sizeCap, what == nullptr ? "" : what);
  *end++ = '\n';
  writer.chunkUsed += static_cast<std::size_t>(end - start);
  if (!compress(ZSTD_e_end)) return;
  flushToDisk(writer.file);
  closeRing();
  closeFile(writer.file);
  over.store(true, std::memory_order_release);
}

// Whether a line of at most `bound` bytes fits below the cap, with the closing line after it;
// near the cap a point is reached first, so that the bound holds only what is not yet written.
bool fitsBelowCap(std::uint64_t bound) {
  const auto fits = [bound] {
    return writer.outAtPoint + pointBound(writer.textSincePoint + bound) + kFinishBound <=
           writer.sizeCap;
  };
  if (fits()) return true;
  return writer.textSincePoint > 0 && reachPoint() && fits();
}

void putText(const char* end) {
  const auto length = static_cast<std::size_t>(end - (writer.chunk + writer.chunkUsed));
  writer.chunkUsed += length;
  writer.textSincePoint += length;
}

// One call's line, in the tick the recording counts.
void writeCall(calls::Call& call) {
  if (!calls::isRegistration(call.kind) && writer.tick == 0) writer.tick = 1;
  call.tick = writer.tick;
  const std::size_t bound = calls::lineBound(call) + 1;
  if (!fitsBelowCap(bound)) {
    if (!over.load(std::memory_order_relaxed)) finish(EndReason::sizeCap, nullptr);
    return;
  }
  if (writer.chunkUsed + bound > sizeof writer.chunk && !compress(ZSTD_e_continue)) return;
  char* end = calls::putLine(writer.chunk + writer.chunkUsed, call);
  *end++ = '\n';
  putText(end);
  if (writer.chunkUsed >= kChunkBytes && !compress(ZSTD_e_continue)) return;
  // The load and the unload reach the disk at once, so that a game that stops before its first
  // tick, or in its last, still leaves a trace that says so.
  if (calls::isRegistration(call.kind)) {
    reachPoint();
  } else if (call.kind == calls::CallKind::scriptWait) {
    ++writer.tick;
    if (++writer.ticksSincePoint >= kTicksBetweenPoints) reachPoint();
  }
}

// One turn of writing: whatever the ring holds that is all there. True once the recording is
// over. Nothing happens while another writes.
bool writeWhatWaits() {
  if (writing.test_and_set(std::memory_order_acquire)) return false;
  while (!over.load(std::memory_order_relaxed) && !writerHeld.load(std::memory_order_relaxed)) {
    const Taken taken = takeRecord(record);
    if (taken == Taken::none) break;
    if (taken == Taken::drained) {
      finish(EndReason::writerBehind, nullptr);
    } else if (taken == Taken::end) {
      releaseRecord();
      finish(record.reason, record.what);
    } else {
      writeCall(record.call);
      releaseRecord();
    }
  }
  // A second of play is the most a crash may lose, however few the ticks.
  if (!over.load(std::memory_order_relaxed) && writer.textSincePoint > 0 &&
      steadyMilliseconds() - writer.pointAt >= kMillisecondsBetweenPoints) {
    reachPoint();
  }
  const bool ended = over.load(std::memory_order_relaxed);
  writing.clear(std::memory_order_release);
  return ended;
}

// The writer's thread: turns of writing until the recording is over, a wait between them.
void writeUntilOver() {
  while (!writeWhatWaits()) {
    wakeWaiters();
    writerIdle.store(true, std::memory_order_release);
    waitAWhile();
    writerIdle.store(false, std::memory_order_relaxed);
  }
}

// The loader's thread writes what waits, until the recording is over: a record that is not all
// there is a message of another thread's on its way. One that never comes (its thread ended as
// the process exits) is not waited for longer than a second.
void writeHere() {
  const std::uint64_t since = steadyMilliseconds();
  while (!writeWhatWaits()) {
    if (steadyMilliseconds() - since > 1000) {
      giveUp();
      return;
    }
    waitAWhile();
  }
}

// The writer's thread, started by the first call the host makes outside the loader.
void startWriterOnce() {
  Thread none = Thread::none;
  if (!thread.compare_exchange_strong(none, Thread::starting, std::memory_order_acq_rel)) return;
  if (startWriter(writeUntilOver)) {
    thread.store(Thread::running, std::memory_order_release);
  } else {
    // Nothing may write in the frame: the recording ends here, as if the writer fell behind,
    // and the unload writes what came before.
    closeRing();
    thread.store(Thread::failed, std::memory_order_release);
  }
}

// twinholster-trace-YYYYMMDD-HHMMSS.txt.zst, or with -2 to -99 when a file of that second
// exists; then the header line, into the empty chunk.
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
    put(".txt.zst");
    *at = '\0';
    if (createBesideModule(name, writer.file)) break;
    if (attempt == 99) return false;
  }
  char* end = putHeader(writer.chunk, TWINHOLSTER_VERSION, now.year, now.month, now.day, now.hour,
                        now.minute, now.second);
  *end++ = '\n';
  putText(end);
  return true;
}

// The frame's context, its window and tables allocated here, when the recording begins, by a
// first call that compresses nothing: so nothing is allocated while it records.
bool startStream() {
  writer.context = ZSTD_createCCtx();
  if (writer.context == nullptr) return false;
  ZSTD_inBuffer nothing{writer.chunk, 0, 0};
  ZSTD_outBuffer out{writer.out, kOutBytes, 0};
  const bool ready =
      !ZSTD_isError(ZSTD_CCtx_setParameter(writer.context, ZSTD_c_compressionLevel, kLevel)) &&
      !ZSTD_isError(ZSTD_CCtx_setParameter(writer.context, ZSTD_c_windowLog, kWindowLog)) &&
      !ZSTD_isError(ZSTD_CCtx_setParameter(writer.context, ZSTD_c_checksumFlag, 1)) &&
      !ZSTD_isError(ZSTD_compressStream2(writer.context, &out, &nothing, ZSTD_e_continue));
  writer.outUsed = out.pos;
  writer.produced = out.pos;
  return ready;
}

void endStream() {
  ZSTD_freeCCtx(writer.context);
  writer.context = nullptr;
}

}  // namespace

void setSizeCap(std::uint64_t bytes) noexcept {
  nextSizeCap = bytes < kMinSizeCap ? kMinSizeCap : bytes;
}

bool isRecording() noexcept {
  return ringOpen();
}

void beginRecording() noexcept {
  if (state != State::idle) return;
  state = State::recording;
  writer.sizeCap = nextSizeCap;
  writer.tick = 0;
  writer.ticksSincePoint = 0;
  writer.outAtPoint = kFrameHeaderBytes;
  writer.textSincePoint = 0;
  writer.pointAt = steadyMilliseconds();
  writer.chunkUsed = 0;
  writer.outUsed = 0;
  thread.store(Thread::none, std::memory_order_relaxed);
  writerIdle.store(false, std::memory_order_relaxed);
  over.store(true, std::memory_order_relaxed);
  if (!startStream()) {
    endStream();
    return;
  }
  if (!createTraceFile()) {
    endStream();
    return;
  }
  over.store(false, std::memory_order_release);
  openRing();
}

void endRecording() noexcept {
  if (state != State::recording) return;
  putEnd(EndReason::unloaded, nullptr);
  Thread now = thread.load(std::memory_order_acquire);
  while (now == Thread::starting) now = thread.load(std::memory_order_acquire);
  if (now == Thread::running) {
    wakeWaiters();
    // A writer ended before its work (the process exits) leaves the frame as it was only when
    // it was between its turns; then this thread writes the rest.
    if (awaitWriter() == WriterEnd::killed) {
      if (writerIdle.load(std::memory_order_acquire)) {
        writeHere();
      } else {
        giveUp();
      }
    }
  } else {
    writeHere();
  }
  thread.store(Thread::none, std::memory_order_relaxed);
  closeRing();
  closeFile(writer.file);
  endStream();
  state = State::idle;
}

void recordCall(const calls::Call& call) noexcept {
  if (!ringOpen()) return;
  if (calls::lineBound(call) + 1 > kMaxLineBytes) {
    putEnd(EndReason::unrecordable, "long-line");
    return;
  }
  const bool registration = calls::isRegistration(call.kind);
  if (!registration && thread.load(std::memory_order_relaxed) == Thread::none) startWriterOnce();
  if (!putCall(call)) return;
  // Before there is a writer's thread, the loader writes its own lines at once.
  if (registration && thread.load(std::memory_order_acquire) == Thread::none) writeWhatWaits();
}

bool recordPlainNative(calls::CallKind kind, const std::uint64_t* words, std::size_t count,
                       std::uint64_t result) noexcept {
  if (!plainNative(kind, count)) return false;
  if (thread.load(std::memory_order_relaxed) == Thread::none && ringOpen()) startWriterOnce();
  putPlainNative(kind, words, count, result);
  return true;
}

void stopUnrecordable(const char* what) noexcept {
  putEnd(EndReason::unrecordable, what);
}

void awaitWritten() noexcept {
  for (;;) {
    const bool threaded = thread.load(std::memory_order_acquire) == Thread::running;
    if (!threaded) writeWhatWaits();
    // Taken, and the writer back in its wait: nothing of it runs on beside the caller.
    if (over.load(std::memory_order_acquire) ||
        (ringEmpty() && (!threaded || writerIdle.load(std::memory_order_acquire)))) {
      return;
    }
    wakeWaiters();
    waitAWhile();
  }
}

void holdWriter(bool held) noexcept {
  writerHeld.store(held, std::memory_order_release);
  wakeWaiters();
}

}  // namespace trace
