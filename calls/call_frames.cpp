/*
 * Packs calls, faults and a run's outcome into length-prefixed binary frames appended to a string,
 * and unpacks one frame at a time from the front of a buffer. The append functions reserve the
 * length with startFrame, write the fields, then have finishFrame fill the length in. decodeFrame
 * confines a Reader to one payload and picks the field reader by kind. Fields carry no tags, so
 * readCall and readDeparture must take them in exactly the order and encoding that putCall and
 * putDeparture write.
 */
#include "calls/call_frames.h"

namespace calls {

namespace {

// Little-endian base-128 numbers: most words and handles take one or two bytes.
void putNumber(std::string& out, std::uint64_t value) {
  // 300 goes out as AC 02: its low seven bits, 2C, with the top bit set to say more follows, then
  // 2. The cast drops what lies above the low eight bits.
  while (value >= 0x80) {
    out.push_back(static_cast<char>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

void putText(std::string& out, std::string_view text) {
  putNumber(out, text.size());
  out.append(text);
}

void putHandles(std::string& out, std::span<const std::int32_t> handles) {
  putNumber(out, handles.size());
  // Passing through uint32_t keeps a negative handle from being sign-extended to 64 bits: -1 takes
  // five bytes instead of ten.
  for (std::int32_t handle : handles) putNumber(out, static_cast<std::uint32_t>(handle));
}

// A frame is its payload's length in four bytes, then the payload: its kind and its fields.
void finishFrame(std::string& out, std::size_t start) {
  // Valid only once every field is appended. The four length bytes don't count themselves, and the
  // low byte goes first: 300 is stored as 2C 01 00 00.
  const std::size_t length = out.size() - start - 4;
  for (std::size_t i = 0; i < 4; ++i) out[start + i] = static_cast<char>(length >> (8 * i));
}

std::size_t startFrame(std::string& out, FrameKind kind) {
  // An offset, not a pointer, because appending the fields may move the string's buffer before
  // finishFrame comes back to it.
  const std::size_t start = out.size();
  out.append(4, '\0');
  out.push_back(static_cast<char>(kind));
  return start;
}

struct Reader {
  std::string_view bytes;
  std::size_t at = 0;
  // Set by a failed read and not cleared by later ones, so several fields can be read in a row and
  // checked once.
  bool broken = false;

  std::uint64_t number() {
    std::uint64_t value = 0;
    // The shifts run from 0 to 63, so at most ten bytes are taken; a tenth that still announces
    // another makes the number broken.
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
    // Compared with the bytes left rather than as at + length, which could wrap around for a huge
    // length.
    if (broken || length > bytes.size() - at) {
      broken = true;
      return;
    }
    out.assign(bytes.substr(at, static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
};

bool readHandles(Reader& in, std::vector<std::int32_t>& handles) {
  handles.clear();
  const std::uint64_t count = in.number();
  // This also keeps a corrupt count from making reserve ask for memory out of proportion to the
  // payload.
  if (count > in.bytes.size() - in.at) return false;  // each handle takes a byte at least
  handles.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count && !in.broken; ++i) {
    handles.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(in.number())));
  }
  return !in.broken;
}

bool readCall(Reader& in, Call& call, LineStore& store) {
  const auto tick = static_cast<std::int64_t>(in.number());
  const std::uint8_t kind = in.byte();
  const std::uint8_t from = in.byte();
  const std::uint8_t words = in.byte();
  // Checked before use: kind and from are cast to enums, and words bounds the writes into
  // call.words.
  if (kind >= kCallKinds || from > static_cast<std::uint8_t>(Context::keyboard) ||
      words > kMostWords) {
    return false;
  }
  call.restart(tick, static_cast<CallKind>(kind), static_cast<Context>(from));
  call.wordCount = words;
  for (std::size_t i = 0; i < words; ++i) call.words[i] = in.number();
  call.hash = in.number();
  call.result = in.number();
  in.text(store.text);
  if (!readHandles(in, store.listed) || !readHandles(in, store.beyond)) return false;
  for (std::uint64_t& value : call.out) value = in.number();
  call.module = static_cast<Identity>(in.byte());
  call.moduleAddress = in.number();
  call.handler = static_cast<Identity>(in.byte());
  // Bound after the text and both lists are filled, since filling them can move their storage.
  store.bind(call);
  // This result leaves in.broken out; decodeFrame looks at it once the whole payload is read.
  return call.module <= Identity::other && call.handler <= Identity::other;
}

void putCall(std::string& out, const Call& call) {
  putNumber(out, static_cast<std::uint64_t>(call.tick));
  out.push_back(static_cast<char>(call.kind));
  out.push_back(static_cast<char>(call.from));
  out.push_back(static_cast<char>(call.wordCount));
  for (std::size_t i = 0; i < call.wordCount; ++i) putNumber(out, call.words[i]);
  putNumber(out, call.hash);
  putNumber(out, call.result);
  putText(out, call.text);
  putHandles(out, call.listed);
  putHandles(out, call.beyond);
  for (std::uint64_t value : call.out) putNumber(out, value);
  out.push_back(static_cast<char>(call.module));
  putNumber(out, call.moduleAddress);
  out.push_back(static_cast<char>(call.handler));
}

// A departure's place, then its two calls, the recorded one empty where it has none.
void putDeparture(std::string& out, const Departure& departure) {
  out.push_back(static_cast<char>(departure.where));
  putNumber(out, static_cast<std::uint64_t>(departure.line));
  putNumber(out, static_cast<std::uint64_t>(departure.tick));
  putCall(out, departure.recorded.call);
  putCall(out, departure.asked.call);
}

bool readDeparture(Reader& in, Departure& departure) {
  const std::uint8_t where = in.byte();
  if (where > static_cast<std::uint8_t>(Departure::Where::pastEnd)) return false;
  departure.where = static_cast<Departure::Where>(where);
  departure.line = static_cast<std::int64_t>(in.number());
  departure.tick = static_cast<std::int64_t>(in.number());
  // Each call's text and handles are read into its own store, then bound to it.
  return readCall(in, departure.recorded.call, departure.recorded) &&
         readCall(in, departure.asked.call, departure.asked);
}

}  // namespace

void appendCallFrame(std::string& out, const Call& call) {
  const std::size_t start = startFrame(out, FrameKind::call);
  putCall(out, call);
  finishFrame(out, start);
}

void appendFaultFrame(std::string& out, std::string_view fault) {
  const std::size_t start = startFrame(out, FrameKind::fault);
  // Cut well below the limit, because decodeFrame refuses a payload longer than kLongestFrame.
  putText(out, fault.substr(0, kLongestFrame / 2));
  finishFrame(out, start);
}

void appendEndFrame(std::string& out, const RunEnd& end) {
  const std::size_t start = startFrame(out, FrameKind::end);
  out.push_back(end.played ? 1 : 0);
  // The error gets at most a quarter of the limit and the problem an eighth, which leaves five
  // eighths for the departure's two calls and the small fields.
  putText(out, std::string_view(end.error).substr(0, kLongestFrame / 4));
  putNumber(out, end.faultCount);
  putDeparture(out, end.departure);
  out.push_back(end.malformed ? 1 : 0);
  putNumber(out, static_cast<std::uint64_t>(end.problemLine));
  putText(out, std::string_view(end.problem).substr(0, kLongestFrame / 8));
  finishFrame(out, start);
}

Decoding decodeFrame(std::string_view bytes, std::size_t& used, DecodedFrame& frame) {
  // needMore leaves used and frame untouched, so the same bytes can be offered again with more
  // behind them.
  if (bytes.size() < 4) return Decoding::needMore;
  std::size_t length = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  // Tested before asking for more bytes, so that a corrupt length is refused at once instead of
  // being waited for.
  if (length == 0 || length > kLongestFrame) return Decoding::corrupt;
  if (bytes.size() - 4 < length) return Decoding::needMore;
  Reader in{bytes.substr(4, length)};
  const std::uint8_t kind = in.byte();
  bool fits = false;
  switch (kind) {
    case static_cast<std::uint8_t>(FrameKind::call):
      frame.kind = FrameKind::call;
      fits = readCall(in, frame.call, frame.store);
      break;
    case static_cast<std::uint8_t>(FrameKind::fault):
      frame.kind = FrameKind::fault;
      in.text(frame.fault);
      // A text that runs past the payload shows in in.broken, checked below.
      fits = true;
      break;
    case static_cast<std::uint8_t>(FrameKind::end):
      frame.kind = FrameKind::end;
      frame.end.played = in.byte() != 0;
      in.text(frame.end.error);
      frame.end.faultCount = in.number();
      fits = readDeparture(in, frame.end.departure);
      frame.end.malformed = in.byte() != 0;
      frame.end.problemLine = static_cast<std::int64_t>(in.number());
      in.text(frame.end.problem);
      break;
    default:
      break;
  }
  // Leftover bytes count as corruption too. By now frame may be partly overwritten, but used is
  // set only on success.
  if (!fits || in.broken || in.at != in.bytes.size()) return Decoding::corrupt;
  used = 4 + length;
  return Decoding::frame;
}

}  // namespace calls
