// The text of a trace as it was written, from the bytes of any stream: plain text passes through,
// and a zstd frame (known by its magic bytes, 28 B5 2F FD), as the recording writes it, or a
// gzip stream (1F 8B) is decoded as it is read. Either way it holds a block of the source and a
// block of text, whatever the stream expands to, and a zstd frame a window of at most
// kMostZstdWindow besides; the lines are the trace reader's (trace_reader.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace trace {

// The source's bytes as read so far, counted and summed (CRC-32), so that a second reading of a
// file can tell whether it read the same bytes.
struct SourceBytes {
  std::uint64_t count = 0;
  std::uint32_t crc = 0;
};
void addSourceBytes(SourceBytes& bytes, const char* data, std::size_t size);
bool operator==(const SourceBytes& a, const SourceBytes& b);

enum class Packing : std::uint8_t { plain, gzip, zstd };
// "the .zst file", "the .gz file", "the file": how a message names the file; and "zstd frame",
// "gzip stream", "text": what it holds.
const char* fileNamed(Packing packing);
const char* streamNamed(Packing packing);

// The largest window of a zstd frame that is decoded: four times the recording's, as large as
// the zstd command makes at its levels up to 16; a frame that asks for more is damaged.
inline constexpr std::size_t kMostZstdWindow = std::size_t{4} << 20;

// Where the text stands.
enum class TextEnd : std::uint8_t {
  more,      // more may come
  complete,  // the source's end; for a compressed one, its end with its checksum checked
  cut,       // a compressed stream that stops before its end: it decodes as far as its bytes go
  damaged,   // a compressed stream that cannot be decoded any further: fault() says why
};

// How a read of a line went.
enum class LineRead : std::uint8_t {
  complete,  // up to its line feed, which is not kept
  cut,       // the text ends before the line's line feed
  none,      // the text has ended: no byte of a line
  tooLong,   // more than the limit before any line feed; reading stopped there
};

class TraceText final : public std::streambuf {
 public:
  // The source must outlive the text.
  explicit TraceText(std::streambuf& source);
  ~TraceText() override;
  TraceText(const TraceText&) = delete;
  TraceText& operator=(const TraceText&) = delete;

  // The next line into `line` (cleared first), without its line feed: at most `limit` bytes are
  // taken before a line feed, so that no text makes it hold more.
  LineRead readLine(std::string& line, std::size_t limit);

  // Known once the first byte of text has been asked for.
  Packing packing() const { return packing_; }
  TextEnd end() const { return end_; }
  // Why a compressed stream is damaged: "zstd: Restored data doesn't match checksum", say.
  const std::string& fault() const { return fault_; }
  // Every byte taken from the source so far, decoded or not.
  const SourceBytes& sourceRead() const { return sourceRead_; }
  // Takes the rest of the source without decoding it, so that sourceRead covers all of it; the
  // text ends here.
  void drainSource();

 protected:
  int_type underflow() override;

 private:
  struct Inflater;
  struct Unzstd;

  // More of the source into the input block; false at the source's end.
  bool takeSource();
  int_type inflateMore();
  int_type unzstdMore();
  // The compressed stream's own end: nothing may follow it.
  int_type afterStreamEnd(bool more);

  std::streambuf& source_;
  std::vector<char> input_;
  std::vector<char> output_;  // the text of a compressed stream
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<Unzstd> unzstd_;
  bool started_ = false;
  bool sourceEnded_ = false;
  bool streamEnded_ = false;  // the compressed stream's own end, its checksum checked
  bool drained_ = false;
  Packing packing_ = Packing::plain;
  TextEnd end_ = TextEnd::more;
  std::string fault_;
  SourceBytes sourceRead_;
};

}  // namespace trace
