/*
 * Packs calls, faults and a run's end into binary frames appended to a string, and takes them
 * apart again one frame at a time. Each writer opens a frame with startFrame, adds its fields and
 * lets finishFrame fill in the length; decodeFrame checks that length, then reads the payload
 * through a Reader. Fields carry no tags, so appendCallFrame and readCall must name the same
 * fields in the same order. Kinds travel as enum values, so reordering Call changes what existing
 * bytes mean.
 */
#include "sim/call_wire.h"

namespace sim {

namespace {

// Little-endian base-128 numbers: most words and handles take one or two bytes.
void putNumber(std::string& out, std::uint64_t value) {
  while (value >= 0x80) {
    // Seven bits go out at a time, lowest first, with the top bit meaning that more follow: 300
    // becomes 0xAC 0x02, read back as 44 + (2 << 7).
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

void putHandles(std::string& out, const std::vector<Handle>& handles) {
  putNumber(out, handles.size());
  // Going through 32 unsigned bits keeps a negative handle to five bytes; sign-extended to 64 bits
  // it would take ten. readHandles reverses the same casts.
  for (Handle handle : handles) putNumber(out, static_cast<std::uint32_t>(handle));
}

// A frame is its payload's length in four bytes, then the payload: its kind and its fields.
void finishFrame(std::string& out, std::size_t start) {
  // The length leaves out its own four bytes. The frame is found by offset, not by pointer,
  // because the string may have moved while it grew.
  const std::size_t length = out.size() - start - 4;
  for (std::size_t i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (8 * i));
}

std::size_t startFrame(std::string& out, FrameKind kind) {
  const std::size_t start = out.size();
  // Holds the place of the length, which is unknown until finishFrame.
  out.append(4, '\0');
  out.push_back(static_cast<char>(kind));
  return start;
}

// A cursor over one payload. A failed read sets broken, which nothing clears, so callers can read
// several fields and test once at the end; values read after a failure mean nothing. The position
// never passes the end of the bytes.
struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  bool broken = false;

  std::uint64_t number() {
    std::uint64_t value = 0;
    // Ten bytes at most, the last at shift 63. Running out of bytes and a tenth byte that still
    // announces another both end up as broken.
    for (unsigned shift = 0; shift < 64; shift += 7) {
      if (at >= bytes.size()) break;
      const auto byte = static_cast<unsigned char>(bytes[at++]);
      value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
    broken = true;
    return 0;
  }
  std::uint8_t byte() {
    if (at >= bytes.size()) {
      broken = true;
      return 0;
    }
    return static_cast<std::uint8_t>(bytes[at++]);
  }
  void text(std::string& out) {
    const std::uint64_t length = number();
    // Comparing with what remains, rather than adding the length to the position, cannot overflow
    // on a huge length.
    if (broken || length > bytes.size() - at) {
      broken = true;
      return;
    }
    out.assign(bytes.substr(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
};

bool readHandles(Reader& in, std::vector<Handle>& handles) {
  const std::uint64_t count = in.number();
  // Checked before the reserve, so a corrupt count cannot ask for a huge allocation. The handles
  // are appended, so the list must come in empty, as restart leaves it.
  if (count > in.bytes.size()) return false;  // each handle takes a byte at least
  handles.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count && !in.broken; ++i) {
    handles.push_back(static_cast<Handle>(static_cast<std::uint32_t>(in.number())));
  }
  return !in.broken;
}

bool readCall(Reader& in, LoggedCall& call) {
  // The tick was sign-extended when written, so the cast through a signed 64-bit number brings a
  // negative one back.
  const auto tick = static_cast<int>(static_cast<std::int64_t>(in.number()));
  const std::uint8_t kind = in.byte();
  const std::uint8_t from = in.byte();
  const std::uint8_t words = in.byte();
  // These bounds come before the casts and before the loop that stores into the fixed words array.
  if (kind >= kCallKinds || from > static_cast<std::uint8_t>(Context::keyboard) ||
      words > kMostWords) {
    return false;
  }
  // The record may still hold an earlier call. Clearing it gives the fields this kind does not
  // carry their defaults, which operator== also compares.
  call.restart(tick, static_cast<Call>(kind), static_cast<Context>(from));
  call.wordCount = words;
  for (std::size_t i = 0; i < words; ++i) call.words[i] = in.number();
  call.result = in.number();
  switch (call.call) {
    case Call::hashOfName:
    case Call::weaponNameOf:
      in.text(call.text);
      break;
    case Call::worldGetAllPeds:
      if (!readHandles(in, call.listed) || !readHandles(in, call.beyondCapacity)) return false;
      break;
    case Call::pedComponentAt:
      for (std::uint64_t& value : call.out) value = in.number();
      break;
    case Call::scriptRegister:
    case Call::scriptUnregister:
      call.module = static_cast<Identity>(in.byte());
      call.moduleAddress = in.number();
      break;
    case Call::keyboardHandlerRegister:
    case Call::keyboardHandlerUnregister:
      call.handler = static_cast<Identity>(in.byte());
      break;
    default:
      break;
  }
  // Identity bytes are cast unchecked above and tested here; for kinds without them restart has
  // set none, which passes.
  return call.module <= Identity::other && call.handler <= Identity::other;
}

}  // namespace

void appendCallFrame(std::string& out, const LoggedCall& call) {
  const std::size_t start = startFrame(out, FrameKind::call);
  putNumber(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(call.tick)));
  out.push_back(static_cast<char>(call.call));
  out.push_back(static_cast<char>(call.from));
  out.push_back(static_cast<char>(call.wordCount));
  for (std::size_t i = 0; i < call.wordCount; ++i) putNumber(out, call.words[i]);
  putNumber(out, call.result);
  // Only the fields belonging to the kind are sent; others set on the record do not survive the
  // trip. A new case here needs its twin in readCall.
  switch (call.call) {
    case Call::hashOfName:
    case Call::weaponNameOf:
      putText(out, call.text);
      break;
    case Call::worldGetAllPeds:
      putHandles(out, call.listed);
      putHandles(out, call.beyondCapacity);
      break;
    case Call::pedComponentAt:
      for (std::uint64_t value : call.out) putNumber(out, value);
      break;
    case Call::scriptRegister:
    case Call::scriptUnregister:
      out.push_back(static_cast<char>(call.module));
      putNumber(out, call.moduleAddress);
      break;
    case Call::keyboardHandlerRegister:
    case Call::keyboardHandlerUnregister:
      out.push_back(static_cast<char>(call.handler));
      break;
    default:
      break;
  }
  finishFrame(out, start);
}

void appendFaultFrame(std::string& out, std::string_view fault) {
  const std::size_t start = startFrame(out, FrameKind::fault);
  // Cut so that the kind byte and the text's length still fit within kLongestFrame, beyond which
  // decodeFrame refuses a frame.
  putText(out, fault.substr(0, kLongestFrame / 2));
  finishFrame(out, start);
}

void appendEndFrame(std::string& out, const RunEnd& end) {
  const std::size_t start = startFrame(out, FrameKind::end);
  out.push_back(end.played ? 1 : 0);
  // Two texts share this frame, so each gets a quarter of the limit.
  putText(out, std::string_view(end.error).substr(0, kLongestFrame / 4));
  putNumber(out, end.faultCount);
  putText(out, std::string_view(end.departure).substr(0, kLongestFrame / 4));
  finishFrame(out, start);
}

// Decodes the frame at the front of the bytes. On needMore nothing has been changed, and the
// caller tries again with the same bytes and more behind them. Only success sets used, the amount
// to drop from the front: 13 for a payload of 9. After corrupt, frame may be partly overwritten.
// Just the member that frame.kind names is fresh; the others keep what they held.
Decoding decodeFrame(std::string_view bytes, std::size_t& used, DecodedFrame& frame) {
  if (bytes.size() < 4) return Decoding::needMore;
  std::size_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  // Tested before asking for more, or a nonsense length would leave the caller waiting for bytes
  // that never come. Zero cannot even hold the kind.
  if (length == 0 || length > kLongestFrame) return Decoding::corrupt;
  if (bytes.size() - 4 < length) return Decoding::needMore;
  Reader in{bytes.substr(4, length)};
  const std::uint8_t kind = in.byte();
  bool fits = false;
  switch (kind) {
    case static_cast<std::uint8_t>(FrameKind::call):
      frame.kind = FrameKind::call;
      fits = readCall(in, frame.call);
      break;
    case static_cast<std::uint8_t>(FrameKind::fault):
      frame.kind = FrameKind::fault;
      in.text(frame.fault);
      fits = true;
      break;
    case static_cast<std::uint8_t>(FrameKind::end):
      frame.kind = FrameKind::end;
      frame.end.played = in.byte() != 0;
      in.text(frame.end.error);
      frame.end.faultCount = in.number();
      in.text(frame.end.departure);
      fits = true;
      break;
    default:
      break;
  }
  // Bytes left over count as corrupt too: they mean that writer and reader disagree about the
  // fields. An unknown kind arrives here with fits still false.
  if (!fits || in.broken || in.at != in.bytes.size()) return Decoding::corrupt;
  used = 4 + length;
  return Decoding::frame;
}

}  // namespace sim
