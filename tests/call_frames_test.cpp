// The stream from the Windows player: every kind of record comes through whole, and a broken
// stream is said to be broken, never read past its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calls/call_frames.h"

namespace twinholster::testing {
namespace {

// Builds a record at tick 7 called from the script, with no words unless some are given. The tests
// below rely on that tick fitting in one byte when they reach into a frame by offset.
calls::Call record(calls::CallKind which, std::vector<std::uint64_t> words = {}) {
  calls::Call call;
  call.restart(7, which, calls::Context::script);
  call.setWords(words);
  return call;
}

// Both int32 limits, a negative handle and zero, so a handle that loses its sign or top bit on the
// way shows up.
const std::int32_t kListed[] = {101, -2, INT32_MIN, INT32_MAX, 0};
const std::int32_t kBeyond[] = {7, 8};
// The explicit 10 is needed: built from the bare literal, the string would end at the zero byte
// and hold just the 7 bytes of WEAPON_.
const std::string kOddName("WEAPON_\0X\xFF", 10);  // any bytes at all
// At 5000 bytes, the length of this text itself needs more than one byte in the frame.
const std::string kLongName(5000, 'W');

// The order matters: the tests below take the listing as element 2 and the weapon name as element
// 3, so a new shape belongs at the end.
std::vector<calls::Call> everyShape() {
  std::vector<calls::Call> shapes;
  calls::Call registered = record(calls::CallKind::scriptRegister);
  registered.tick = 0;
  registered.from = calls::Context::loader;
  registered.module = calls::Identity::other;
  // An address wider than 32 bits, which would lose its 0x7FF6 if it were cut to an int.
  registered.moduleAddress = 0x7FF6'1234'0000;
  shapes.push_back(registered);
  calls::Call handler = record(calls::CallKind::keyboardHandlerUnregister);
  handler.handler = calls::Identity::other;
  shapes.push_back(handler);
  calls::Call listing = record(calls::CallKind::worldGetAllPeds, {1024});
  // Five handles are listed and two lie beyond, while the result says -1. The lengths of both
  // lists must therefore travel by themselves and cannot be worked out from the result.
  listing.listed = kListed;
  listing.beyond = kBeyond;
  listing.result = 0xFFFFFFFF;  // a count of -1, as the host may report it
  shapes.push_back(listing);
  calls::Call name = record(calls::CallKind::weaponNameOf, {0x169F59F7});
  name.text = kOddName;
  name.result = 1;
  shapes.push_back(name);
  calls::Call hashed = record(calls::CallKind::hashOfName, {1});
  hashed.text = kLongName;
  // Both halves of the result are set, since the high half has to survive as well as the low one.
  hashed.result = 0xDEADBEEF'0000'0001;
  shapes.push_back(hashed);
  calls::Call component = record(calls::CallKind::pedComponentAt, {5, 1, 1, 1, 1, 1});
  component.out = {0xFFFFFFFF'9E6BDFDF, 1, 2, UINT64_MAX};
  shapes.push_back(component);
  // With thirteen words this is the longest argument list here; 0x3F000000 and 0x3F800000 are the
  // bits of the floats 0.5 and 1.
  calls::Call give =
      record(calls::CallKind::giveWeaponToPed,
             {5, 0x169F59F7, 100, 0, 1, 2, 0, 0x3F000000, 0x3F800000, 0x2CD419DC, 0, 0, 0});
  shapes.push_back(give);
  calls::Call unknown = record(calls::CallKind::unknownNative, {1, 2});
  unknown.hash = 0x0123456789ABCDEF;
  shapes.push_back(unknown);
  calls::Call key = record(calls::CallKind::keyboardMessage, {72, 1, 0, 0, 0, 1, 1});
  key.from = calls::Context::keyboard;
  // The largest tick, against the tick 0 of the first record.
  key.tick = INT64_MAX;
  shapes.push_back(key);
  calls::Call start = record(calls::CallKind::scriptStart);
  start.from = calls::Context::outside;
  shapes.push_back(start);
  return shapes;
}

// Writes all the frames into one string and decodes them in the same order, stepping forward by
// the size each decode reports, so a wrong size spoils the frames after it too.
TEST(CallFramesTest, EveryRecordFaultAndEndComesThroughWhole) {
  const std::vector<calls::Call> shapes = everyShape();
  std::string bytes;
  for (const calls::Call& call : shapes) calls::appendCallFrame(bytes, call);
  calls::appendFaultFrame(bytes, "tick 3: isEntityDead argument 1 has a nonzero high half");
  // A departure carries both calls whole: a listing's handles and a text come through too.
  calls::Departure departure;
  departure.where = calls::Departure::Where::differs;
  departure.line = 58;
  departure.tick = 2;
  departure.recorded = calls::KeptCall(shapes[2]);
  departure.asked = calls::KeptCall(shapes[3]);
  calls::appendEndFrame(bytes, calls::RunEnd{false, "cannot load twinholster.asi", 40, departure,
                                             true, 61, "a call of tick 3 where tick 2 belongs"});

  std::string_view rest = bytes;
  // One frame object takes each decode in turn, so the handles or text of one record must not
  // linger in the next.
  calls::DecodedFrame frame;
  for (const calls::Call& call : shapes) {
    std::size_t used = 0;
    // Stops the test on failure, because the record and the size mean nothing without a decoded
    // frame.
    ASSERT_EQ(calls::decodeFrame(rest, used, frame), calls::Decoding::frame);
    EXPECT_EQ(frame.kind, calls::FrameKind::call);
    EXPECT_TRUE(calls::sameCall(frame.call, call))
        << calls::describeCall(call) << " came as " << calls::describeCall(frame.call);
    rest.remove_prefix(used);
  }
  std::size_t used = 0;
  ASSERT_EQ(calls::decodeFrame(rest, used, frame), calls::Decoding::frame);
  EXPECT_EQ(frame.kind, calls::FrameKind::fault);
  EXPECT_EQ(frame.fault, "tick 3: isEntityDead argument 1 has a nonzero high half");
  rest.remove_prefix(used);
  // The size still holds the fault's length here, so decodeFrame has to set it rather than add to
  // it.
  ASSERT_EQ(calls::decodeFrame(rest, used, frame), calls::Decoding::frame);
  EXPECT_EQ(frame.kind, calls::FrameKind::end);
  EXPECT_FALSE(frame.end.played);
  EXPECT_EQ(frame.end.error, "cannot load twinholster.asi");
  EXPECT_EQ(frame.end.faultCount, 40u);
  EXPECT_EQ(frame.end.departure.where, calls::Departure::Where::differs);
  EXPECT_EQ(frame.end.departure.line, 58);
  EXPECT_EQ(frame.end.departure.tick, 2);
  EXPECT_TRUE(calls::sameCall(frame.end.departure.recorded.call, shapes[2]))
      << calls::describeCall(frame.end.departure.recorded.call);
  EXPECT_TRUE(calls::sameCall(frame.end.departure.asked.call, shapes[3]))
      << calls::describeCall(frame.end.departure.asked.call);
  EXPECT_EQ(calls::describeDeparture(frame.end.departure), calls::describeDeparture(departure));
  EXPECT_TRUE(frame.end.malformed);
  EXPECT_EQ(frame.end.problemLine, 61);
  EXPECT_EQ(frame.end.problem, "a call of tick 3 where tick 2 belongs");
  // The end frame is the last one, so its size must equal what is left, with no stray byte behind
  // it.
  EXPECT_EQ(used, rest.size());
}

TEST(CallFramesTest, AFrameCutShortAsksForMore) {
  std::string bytes;
  calls::appendCallFrame(bytes, everyShape()[2]);
  calls::DecodedFrame frame;
  // Tries each proper prefix, from no bytes at all to one byte short. None may be called corrupt,
  // or a reader that gets a frame in pieces would give up on a good stream.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::size_t used = 0;
    EXPECT_EQ(calls::decodeFrame(std::string_view(bytes).substr(0, length), used, frame),
              calls::Decoding::needMore)
        << length;
  }
}

TEST(CallFramesTest, BrokenFramesAreCorrupt) {
  std::string good;
  calls::appendCallFrame(good, everyShape()[2]);
  // Copies the good frame and changes one byte. Bytes 0 to 3 are the length, 4 the frame kind, 5
  // the tick, 6 the call, 7 the caller and 8 the count of words; a tick needing two bytes would
  // shift all from 6 on.
  auto with = [&good](std::size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  // A frame of a listing that claims 2^40 handles, more than its bytes can hold.
  const std::string manyHandles = std::string("\x0E\x00\x00\x00\x01\x07", 6) +
                                  static_cast<char>(calls::CallKind::worldGetAllPeds) +
                                  std::string("\x02\x00\x00\x00\x00\x80\x80\x80\x80\x80\x20", 11);
  // Raising the low byte of the length is enough only while that byte is below 0xFF, as no carry
  // is made.
  std::string longer = good + '\0';
  longer[0] = static_cast<char>(longer[0] + 1);  // the length counts the stray byte
  // Unknown values are the first past the valid ones, such as 17 words where 16 are allowed. The
  // identities are counted from the end of the frame, with a one-byte zero address between them.
  // The overlong length must be refused at once, not answered with a request for more bytes.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no payload", std::string(4, '\0') + "x"},
      {"longer than any frame", std::string("\xFF\xFF\xFF\x7F", 4) + "x"},
      {"unknown frame kind", with(4, 9)},
      {"unknown call", with(6, static_cast<char>(calls::kCallKinds))},
      {"an unknown caller", with(7, 4)},
      {"more words than any call", with(8, 17)},
      {"an unknown module identity", with(good.size() - 3, 3)},
      {"an unknown handler identity", with(good.size() - 1, 3)},
      {"more handles than the frame holds", manyHandles},
      {"a payload longer than its fields", longer},
      {"a number that never ends", std::string("\x06\x00\x00\x00\x01", 5) + std::string(5, '\xFF')},
  };
  for (const auto& c : cases) {
    calls::DecodedFrame frame;
    std::size_t used = 0;
    EXPECT_EQ(calls::decodeFrame(c.bytes, used, frame), calls::Decoding::corrupt) << c.what;
  }
  // An end whose departure names a place no departure has: its length, kind, played, an empty
  // error and a count of no faults come first.
  std::string end;
  calls::appendEndFrame(end, calls::RunEnd{});
  calls::DecodedFrame frame;
  std::size_t used = 0;
  // The untouched frame decodes first, which shows that the one byte changed next is what makes it
  // corrupt.
  ASSERT_EQ(calls::decodeFrame(end, used, frame), calls::Decoding::frame);
  // Four length bytes, the kind, played, the empty error's length and the fault count fill bytes 0
  // to 7, so the departure's place is byte 8. Adding one gives an unknown place only while pastEnd
  // is the last of them.
  end[8] = static_cast<char>(static_cast<int>(calls::Departure::Where::pastEnd) + 1);
  EXPECT_EQ(calls::decodeFrame(end, used, frame), calls::Decoding::corrupt);
}

}  // namespace
}  // namespace twinholster::testing
