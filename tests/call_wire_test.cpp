// The stream from the Windows player: every kind of record comes through whole, and a broken
// stream is said to be broken, never read past its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/call_wire.h"

namespace twinholster::testing {
namespace {

// Builds call records, turns them into bytes with the append functions and reads them back with
// decodeFrame. The caller owns the loop: each decode reports in used how many bytes it took, and
// the caller drops those before the next decode. A frame opens with a four-byte length, lowest
// byte first, which lets the decoder tell a frame still arriving (needMore) from one that can
// never be right (corrupt). The tests cover those two answers and the whole round trip, all on the
// records of everyShape.
sim::LoggedCall record(sim::Call which, std::vector<std::uint64_t> words = {}) {
  sim::LoggedCall call;
  call.tick = 7;
  call.call = which;
  call.from = sim::Context::script;
  call.setWords(words);
  return call;
}

// One record for each shape of field, with values at the edges of their ranges. The order matters:
// the tests below take everyShape()[2], the listing, as their sample frame, so a new record
// belongs after it.
std::vector<sim::LoggedCall> everyShape() {
  std::vector<sim::LoggedCall> calls;
  sim::LoggedCall registered = record(sim::Call::scriptRegister);
  registered.tick = 0;
  registered.from = sim::Context::loader;
  registered.module = sim::Identity::other;
  registered.moduleAddress = 0x7FF6'1234'0000;
  calls.push_back(registered);
  sim::LoggedCall handler = record(sim::Call::keyboardHandlerUnregister);
  handler.handler = sim::Identity::other;
  calls.push_back(handler);
  sim::LoggedCall listing = record(sim::Call::worldGetAllPeds, {1024});
  listing.listed = {101, -2, INT32_MIN, INT32_MAX, 0};
  listing.beyondCapacity = {7, 8};
  listing.result = 0xFFFFFFFF;  // a count of -1, as the host may report it
  calls.push_back(listing);
  sim::LoggedCall name = record(sim::Call::weaponNameOf, {0x169F59F7});
  // The length 10 is given because the text holds a NUL: built from the bare literal, it would
  // stop after the 7 bytes of WEAPON_.
  name.text = std::string("WEAPON_\0X\xFF", 10);  // any bytes at all
  name.result = 1;
  calls.push_back(name);
  sim::LoggedCall hashed = record(sim::Call::hashOfName, {0});
  hashed.text = std::string(5000, 'W');
  // Both halves are nonzero, so a result cut to 32 bits would come back as 1 and fail.
  hashed.result = 0xDEADBEEF'0000'0001;
  calls.push_back(hashed);
  sim::LoggedCall component = record(sim::Call::pedComponentAt, {5, 1, 0, 0, 0, 0});
  component.out = {0xFFFFFFFF'9E6BDFDF, 1, 2, UINT64_MAX};
  calls.push_back(component);
  sim::LoggedCall give =
      record(sim::Call::giveWeaponToPed,
             {5, 0x169F59F7, 100, 0, 1, 2, 0, 0x3F000000, 0x3F800000, 0x2CD419DC, 0, 0, 0});
  calls.push_back(give);
  sim::LoggedCall key = record(sim::Call::keyboardMessage, {72, 1, 0, 0, 0, 1, 1});
  key.from = sim::Context::outside;
  key.tick = -1;
  calls.push_back(key);
  return calls;
}

TEST(CallWireTest, EveryRecordFaultAndEndComesThroughWhole) {
  const std::vector<sim::LoggedCall> calls = everyShape();
  std::string bytes;
  for (const sim::LoggedCall& call : calls) sim::appendCallFrame(bytes, call);
  sim::appendFaultFrame(bytes, "tick 3: isEntityDead argument 1 has a nonzero high half");
  sim::appendEndFrame(bytes, sim::RunEnd{false, "cannot load twinholster.asi", 40,
                                         "the plugin departs from the trace at tick 2"});

  // A view into bytes, which must not be changed or moved while the frames are read.
  std::string_view rest = bytes;
  // One frame serves the whole stream, so each decode must clear what the last one left, such as
  // the 5000-byte text before the component record.
  sim::DecodedFrame frame;
  for (const sim::LoggedCall& call : calls) {
    std::size_t used = 0;
    ASSERT_EQ(sim::decodeFrame(rest, used, frame), sim::Decoding::frame);
    EXPECT_EQ(frame.kind, sim::FrameKind::call);
    EXPECT_EQ(frame.call, call) << sim::describeCall(call);
    rest.remove_prefix(used);
  }
  std::size_t used = 0;
  ASSERT_EQ(sim::decodeFrame(rest, used, frame), sim::Decoding::frame);
  EXPECT_EQ(frame.kind, sim::FrameKind::fault);
  EXPECT_EQ(frame.fault, "tick 3: isEntityDead argument 1 has a nonzero high half");
  rest.remove_prefix(used);
  ASSERT_EQ(sim::decodeFrame(rest, used, frame), sim::Decoding::frame);
  EXPECT_EQ(frame.kind, sim::FrameKind::end);
  EXPECT_FALSE(frame.end.played);
  EXPECT_EQ(frame.end.error, "cannot load twinholster.asi");
  EXPECT_EQ(frame.end.faultCount, 40u);
  EXPECT_EQ(frame.end.departure, "the plugin departs from the trace at tick 2");
  // The end frame takes all that is left: no byte of the stream goes unread.
  EXPECT_EQ(used, rest.size());
}

TEST(CallWireTest, AFrameCutShortAsksForMore) {
  std::string bytes;
  sim::appendCallFrame(bytes, everyShape()[2]);
  sim::DecodedFrame frame;
  // Tries every proper prefix, from no bytes at all, through a cut inside the length itself, to
  // one byte short of the whole.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    std::size_t used = 0;
    EXPECT_EQ(sim::decodeFrame(std::string_view(bytes).substr(0, length), used, frame),
              sim::Decoding::needMore)
        << length;
  }
}

TEST(CallWireTest, BrokenFramesAreCorrupt) {
  std::string good;
  sim::appendCallFrame(good, everyShape()[2]);
  // Copies the good frame with one byte replaced. The offsets used below follow the layout: 4 is
  // the frame kind, just after the length, 6 the call and 8 the count of words. A change of layout
  // must move them too.
  auto with = [&good](std::size_t at, char byte) {
    std::string bytes = good;
    bytes[at] = byte;
    return bytes;
  };
  std::string longer = good + '\0';
  // Only the lowest byte of the length is raised, with no carry, so the sample's payload must stay
  // short enough for that byte to be below 255.
  longer[0] = static_cast<char>(longer[0] + 1);  // the length counts the stray byte
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no payload", std::string(4, '\0') + "x"},
      {"longer than any frame", std::string("\xFF\xFF\xFF\x7F", 4) + "x"},
      {"unknown frame kind", with(4, 9)},
      {"unknown call", with(6, static_cast<char>(sim::kCallKinds))},
      {"more words than any call", with(8, 17)},
      {"a payload longer than its fields", longer},
      {"a number that never ends", std::string("\x06\x00\x00\x00\x01", 5) + std::string(5, '\xFF')},
  };
  // Each case must be corrupt and not needMore, or a reader would wait for bytes that cannot mend
  // the frame. The length 0x7FFFFFFF is refused with one payload byte present, and the endless
  // number has its full payload of 6: the kind and five 0xFF bytes.
  for (const auto& c : cases) {
    sim::DecodedFrame frame;
    std::size_t used = 0;
    EXPECT_EQ(sim::decodeFrame(c.bytes, used, frame), sim::Decoding::corrupt) << c.what;
  }
}

}  // namespace
}  // namespace twinholster::testing
