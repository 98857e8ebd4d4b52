// The room between the frame and the writer: each call the recording layer hands on is copied
// here as a record of its fields, in the order the host made the calls, from whichever thread
// made them, and the writer's thread takes the records in that order. The room is one block,
// allocated with the module and touched once when a recording begins. Taking room for a record
// is one compare-and-swap: no producer waits, locks or allocates. A record that finds no room
// closes the ring for good, so that a recording loses its end, never a call from its middle.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "calls/call.h"
#include "trace/trace_file.h"

namespace trace {

// The room of the recordings that begin from now on; the native tests make it smaller.
inline constexpr std::size_t kRingBytes = std::size_t{32} << 20;
inline constexpr std::size_t kMinRingBytes = std::size_t{4} << 10;
void setRingRoom(std::size_t bytes) noexcept;

// Empties the ring for a new recording, and opens it. Only while no call is being put.
void openRing() noexcept;
// Closes it: nothing more is put, and the writer takes what was put before.
void closeRing() noexcept;
// Whether records are put now.
bool ringOpen() noexcept;

// Copies the call's fields, its text and handles included, in as one record (its tick is the
// writer's to count); false when the ring is closed, or closes now for want of room.
bool putCall(const calls::Call& call) noexcept;
namespace detail {

// For each kind of call, when its record is a native's words and answer as they were pushed and
// answered: kAlways for a native whose row has no pointer among its arguments and no text for
// its answer, kNever for anything but a known native, and otherwise its row's argument count,
// the one count at which its record reads through its words.
inline constexpr std::uint8_t kAlways = 0xFE;
inline constexpr std::uint8_t kNever = 0xFF;
constexpr std::array<std::uint8_t, calls::kCallKinds> makePlainCounts() {
  std::array<std::uint8_t, calls::kCallKinds> counts{};
  counts.fill(kNever);
  for (std::size_t i = 0; i < boundary::kNativeCount; ++i) {
    const boundary::NativeRow& row = boundary::kNatives[i];
    bool points = row.result == boundary::Kind::text;
    for (std::size_t a = 0; a < row.argumentCount; ++a) {
      points = points || boundary::isPointer(row.arguments[a]);
    }
    counts[static_cast<std::size_t>(calls::kindOf(static_cast<boundary::Native>(i)))] =
        points ? static_cast<std::uint8_t>(row.argumentCount) : kAlways;
  }
  return counts;
}
inline constexpr auto kPlainCounts = makePlainCounts();

}  // namespace detail

// Whether a native's record is its words and answer as they were pushed and answered: nothing
// read through them. So the frame's commonest calls are copied as they are.
constexpr bool plainNative(calls::CallKind kind, std::size_t count) {
  const std::uint8_t plain = detail::kPlainCounts[static_cast<std::size_t>(kind)];
  return plain == detail::kAlways || (plain != detail::kNever && plain != count);
}
// The record of such a native, from the script; false when the ring is closed.
bool putPlainNative(calls::CallKind kind, const std::uint64_t* words, std::size_t count,
                    std::uint64_t result) noexcept;
// The end of the recording as one record, after which the ring is closed; `what` is a word of
// static storage. False when the ring was closed already.
bool putEnd(EndReason reason, const char* what) noexcept;

// What the writer takes from the ring.
enum class Taken : std::uint8_t {
  call,     // a call, in the record
  end,      // the end of the recording, in the record; nothing follows
  none,     // nothing to take yet: the next record is not all there, or not made
  drained,  // the ring closed for want of room, and everything before is taken
};
struct RingRecord {
  calls::Call call;  // its text and handles point into the ring until the record is released
  EndReason reason = EndReason::unloaded;
  const char* what = nullptr;
};
// The record at the front, left there until releaseRecord.
Taken takeRecord(RingRecord& record) noexcept;
// Frees the room of the record taken last.
void releaseRecord() noexcept;
// Whether every record put so far has been released.
bool ringEmpty() noexcept;

// Counts a call of the keyboard handler's thread on its way into the ring, so that a new
// recording does not empty the ring under a message from the last one.
void enterFromOtherThread() noexcept;
void leaveFromOtherThread() noexcept;

}  // namespace trace
