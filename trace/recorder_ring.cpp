// The ring's records, laid end to end in a block of static storage, eight-byte aligned:
//
//   word 0  bytes (32) | type (8) | kind (8) | word count (8) | context, module, handler (8)
//   word 1  text bytes (32) | listed handles (32)        an end: its reason
//   word 2  the answer                                   an end: its word
//   [hash]            an unknown native's
//   [module address]  another module's
//   [out values]      four, for a native whose row has out-values
//   words, then the text, then the handles, each padded to eight bytes
//
// Word 0 is stored last, with release: a record whose first word is not zero is all there. The
// writer zeroes what it has taken before it frees the room, so that free room reads as zero. A
// record never wraps: where it would, a skip record fills the room up to the ring's end.
#include "trace/recorder_ring.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace trace {

namespace {

enum class Type : std::uint8_t { call = 1, skip = 2, end = 3 };

constexpr std::uint64_t kClosed = std::uint64_t{1} << 63;
// Kept free for an end record, so that a ring too full for calls still takes the end of an unload.
constexpr std::size_t kEndRoom = 32;
constexpr std::size_t kFixedWords = 3;

// The kinds of call whose row has out-values.
constexpr std::array<bool, calls::kCallKinds> makeOutKinds() {
  std::array<bool, calls::kCallKinds> outs{};
  for (std::size_t i = 0; i < boundary::kNativeCount; ++i) {
    const boundary::NativeRow& row = boundary::kNatives[i];
    for (std::size_t a = 0; a < row.argumentCount; ++a) {
      if (row.arguments[a] == boundary::Kind::out) {
        outs[static_cast<std::size_t>(calls::kindOf(static_cast<boundary::Native>(i)))] = true;
      }
    }
  }
  return outs;
}
constexpr auto kOutKinds = makeOutKinds();

struct Ring {
  // Where the next record goes, in bytes since the ring opened; kClosed once nothing more may.
  alignas(64) std::atomic<std::uint64_t> head{kClosed};
  // A tail the producers saw lately: never ahead of the real one, so that room found by it is
  // there, and the real one is read only when that room looks short.
  alignas(64) std::atomic<std::uint64_t> tailSeen{0};
  // Where the writer takes the next record: only it moves the tail.
  alignas(64) std::atomic<std::uint64_t> tail{0};
  std::size_t takenBytes = 0;                       // the record taken and not yet released
  alignas(64) std::uint64_t mask = kRingBytes - 1;  // room - 1, the room a power of two
  std::size_t nextRoom = kRingBytes;
  bool dirty = true;  // old records may be left in the memory, or it was never touched
  std::atomic<int> othersInside{0};
};

Ring ring;
alignas(64) unsigned char memory[kRingBytes];

constexpr std::size_t padded(std::size_t bytes) {
  return (bytes + 7) & ~std::size_t{7};
}

std::atomic_ref<std::uint64_t> firstWord(unsigned char* at) {
  return std::atomic_ref<std::uint64_t>(*reinterpret_cast<std::uint64_t*>(at));
}

std::uint64_t headerOf(Type type, std::size_t bytes) {
  return static_cast<std::uint64_t>(bytes) | static_cast<std::uint64_t>(type) << 32;
}

// Room for `bytes` at the head, or null when the ring is closed or has just closed for want
// of room. The record's first word is the caller's to store last; `closing` closes the ring
// after it.
[[gnu::always_inline]] inline unsigned char* reserve(std::size_t bytes, bool closing) {
  const std::uint64_t room = ring.mask + 1;
  const std::size_t keep = closing ? 0 : kEndRoom;
  std::uint64_t at = ring.head.load(std::memory_order_relaxed);
  for (;;) {
    if ((at & kClosed) != 0) return nullptr;
    const std::uint64_t offset = at & ring.mask;
    const std::uint64_t skip = room - offset < bytes ? room - offset : 0;
    const std::uint64_t end = at + skip + bytes;
    std::uint64_t tail = ring.tailSeen.load(std::memory_order_acquire);
    if (end + keep - tail > room) {
      tail = ring.tail.load(std::memory_order_acquire);
      ring.tailSeen.store(tail, std::memory_order_release);
    }
    if (end + keep - tail > room) {
      if (ring.head.compare_exchange_weak(at, at | kClosed, std::memory_order_acq_rel,
                                          std::memory_order_relaxed)) {
        return nullptr;
      }
      continue;
    }
    if (ring.head.compare_exchange_weak(at, closing ? end | kClosed : end,
                                        std::memory_order_acq_rel, std::memory_order_relaxed)) {
      if (skip != 0) {
        firstWord(memory + offset)
            .store(headerOf(Type::skip, static_cast<std::size_t>(skip)), std::memory_order_release);
      }
      return memory + ((at + skip) & ring.mask);
    }
  }
}

// Word by word: a call's few words are stored faster so than by the C library's copy.
unsigned char* putWords(unsigned char* out, const std::uint64_t* words, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(out, &words[i], sizeof(std::uint64_t));
    out += sizeof(std::uint64_t);
  }
  return out;
}

// A record's fixed words but its first, which the writer may be reading: it is stored last.
unsigned char* putFixed(unsigned char* start, const std::uint64_t (&fixed)[kFixedWords]) {
  return putWords(start + sizeof(std::uint64_t), fixed + 1, kFixedWords - 1);
}

std::uint64_t callHeader(std::size_t bytes, calls::CallKind kind, std::size_t wordCount,
                         std::uint64_t identities) {
  return headerOf(Type::call, bytes) | static_cast<std::uint64_t>(kind) << 40 |
         static_cast<std::uint64_t>(wordCount) << 48 | identities << 56;
}

}  // namespace

void setRingRoom(std::size_t bytes) noexcept {
  std::size_t room = kMinRingBytes;
  while (room * 2 <= std::min(bytes, kRingBytes)) room *= 2;
  ring.nextRoom = room;
}

void openRing() noexcept {
  while (ring.othersInside.load(std::memory_order_acquire) != 0) {
  }
  // A recording that stopped before it had taken every record leaves them behind.
  if (!ringEmpty()) ring.dirty = true;
  if (ring.dirty) std::memset(memory, 0, sizeof memory);
  ring.dirty = false;
  ring.mask = ring.nextRoom - 1;
  ring.takenBytes = 0;
  ring.tail.store(0, std::memory_order_relaxed);
  ring.tailSeen.store(0, std::memory_order_relaxed);
  ring.head.store(0, std::memory_order_release);
}

void closeRing() noexcept {
  ring.head.fetch_or(kClosed, std::memory_order_acq_rel);
}

bool ringOpen() noexcept {
  return (ring.head.load(std::memory_order_relaxed) & kClosed) == 0;
}

bool putCall(const calls::Call& call) noexcept {
  const auto kind = static_cast<std::size_t>(call.kind);
  const bool hasHash = call.kind == calls::CallKind::unknownNative;
  const bool hasModule = call.module == calls::Identity::other;
  const bool hasOuts = kind < kOutKinds.size() && kOutKinds[kind];
  const std::size_t listedBytes = call.listed.size() * sizeof(std::int32_t);
  const std::size_t bytes =
      sizeof(std::uint64_t) * (kFixedWords + (hasHash ? 1 : 0) + (hasModule ? 1 : 0) +
                               (hasOuts ? calls::kMostOuts : 0) + call.wordCount) +
      padded(call.text.size()) + padded(listedBytes);
  // No record so long that it cannot fit beside the room kept for an end.
  if (bytes > ring.mask + 1 - kEndRoom || bytes > UINT32_MAX) {
    closeRing();
    return false;
  }
  unsigned char* const start = reserve(bytes, false);
  if (start == nullptr) return false;
  const std::uint64_t fixed[kFixedWords] = {
      0, call.text.size() | static_cast<std::uint64_t>(call.listed.size()) << 32, call.result};
  unsigned char* out = putFixed(start, fixed);
  if (hasHash) out = putWords(out, &call.hash, 1);
  if (hasModule) out = putWords(out, &call.moduleAddress, 1);
  if (hasOuts) out = putWords(out, call.out.data(), calls::kMostOuts);
  out = putWords(out, call.words.data(), call.wordCount);
  if (!call.text.empty()) std::memcpy(out, call.text.data(), call.text.size());
  out += padded(call.text.size());
  if (listedBytes != 0) std::memcpy(out, call.listed.data(), listedBytes);
  const std::uint64_t identities = static_cast<std::uint64_t>(call.from) |
                                   static_cast<std::uint64_t>(call.module) << 2 |
                                   static_cast<std::uint64_t>(call.handler) << 4;
  firstWord(start).store(callHeader(bytes, call.kind, call.wordCount, identities),
                         std::memory_order_release);
  return true;
}

bool putPlainNative(calls::CallKind kind, const std::uint64_t* words, std::size_t count,
                    std::uint64_t result) noexcept {
  const std::size_t bytes = sizeof(std::uint64_t) * (kFixedWords + count);
  unsigned char* const start = reserve(bytes, false);
  if (start == nullptr) return false;
  const std::uint64_t fixed[kFixedWords] = {0, 0, result};
  putWords(putFixed(start, fixed), words, count);
  firstWord(start).store(
      callHeader(bytes, kind, count, static_cast<std::uint64_t>(calls::Context::script)),
      std::memory_order_release);
  return true;
}

bool putEnd(EndReason reason, const char* what) noexcept {
  constexpr std::size_t kBytes = kFixedWords * sizeof(std::uint64_t);
  unsigned char* const start = reserve(kBytes, true);
  if (start == nullptr) return false;
  const std::uint64_t fixed[kFixedWords] = {0, static_cast<std::uint64_t>(reason),
                                            reinterpret_cast<std::uintptr_t>(what)};
  putFixed(start, fixed);
  firstWord(start).store(headerOf(Type::end, kBytes), std::memory_order_release);
  return true;
}

Taken takeRecord(RingRecord& record) noexcept {
  for (;;) {
    const std::uint64_t at = ring.tail.load(std::memory_order_relaxed);
    unsigned char* const start = memory + (at & ring.mask);
    const std::uint64_t header = firstWord(start).load(std::memory_order_acquire);
    if (header == 0) {
      const std::uint64_t head = ring.head.load(std::memory_order_acquire);
      return (head & kClosed) != 0 && (head & ~kClosed) == at ? Taken::drained : Taken::none;
    }
    ring.takenBytes = static_cast<std::uint32_t>(header);
    const auto type = static_cast<Type>(header >> 32 & 0xFF);
    std::uint64_t fixed[kFixedWords];
    std::memcpy(fixed, start, sizeof fixed);
    if (type == Type::skip) {
      releaseRecord();
      continue;
    }
    if (type == Type::end) {
      record.reason = static_cast<EndReason>(fixed[1]);
      record.what = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(fixed[2]));
      return Taken::end;
    }
    // Every field the record holds is set, the others cleared; the words past the count are
    // never read.
    calls::Call& call = record.call;
    const auto identities = static_cast<std::uint8_t>(header >> 56);
    call.kind = static_cast<calls::CallKind>(header >> 40 & 0xFF);
    call.from = static_cast<calls::Context>(identities & 3);
    call.module = static_cast<calls::Identity>(identities >> 2 & 3);
    call.handler = static_cast<calls::Identity>(identities >> 4 & 3);
    call.wordCount = static_cast<std::uint8_t>(header >> 48);
    call.result = fixed[2];
    call.hash = 0;
    call.moduleAddress = 0;
    call.out = {};
    call.beyond = {};
    const unsigned char* in = start + sizeof fixed;
    auto take = [&in](std::uint64_t* to, std::size_t count) {
      std::memcpy(to, in, count * sizeof(std::uint64_t));
      in += count * sizeof(std::uint64_t);
    };
    const auto kind = static_cast<std::size_t>(call.kind);
    if (call.kind == calls::CallKind::unknownNative) take(&call.hash, 1);
    if (call.module == calls::Identity::other) take(&call.moduleAddress, 1);
    if (kind < kOutKinds.size() && kOutKinds[kind]) take(call.out.data(), calls::kMostOuts);
    take(call.words.data(), call.wordCount);
    const auto textBytes = static_cast<std::uint32_t>(fixed[1]);
    const auto listed = static_cast<std::uint32_t>(fixed[1] >> 32);
    call.text = {reinterpret_cast<const char*>(in), textBytes};
    in += padded(textBytes);
    call.listed = {reinterpret_cast<const std::int32_t*>(in), listed};
    return Taken::call;
  }
}

void releaseRecord() noexcept {
  const std::uint64_t at = ring.tail.load(std::memory_order_relaxed);
  std::memset(memory + (at & ring.mask), 0, ring.takenBytes);
  ring.tail.store(at + ring.takenBytes, std::memory_order_release);
  ring.takenBytes = 0;
}

bool ringEmpty() noexcept {
  const std::uint64_t head = ring.head.load(std::memory_order_acquire) & ~kClosed;
  return ring.tail.load(std::memory_order_acquire) == head;
}

void enterFromOtherThread() noexcept {
  ring.othersInside.fetch_add(1, std::memory_order_acq_rel);
}

void leaveFromOtherThread() noexcept {
  ring.othersInside.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace trace
