// A trace's text, block by block: the source's bytes as they are, decoded by zstd when they begin
// as a zstd frame does, or inflated by zlib when they begin as a gzip stream does. A stream that
// stops before its end (a file cut by a crash or a full disk) decodes as far as its bytes go,
// which is a cut trace, not a damaged one; a decoding or checksum error is damage, and so is
// anything after the stream's end (a second frame or stream, a skippable frame).
#include "trace/trace_text.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace trace {

namespace {

constexpr std::size_t kBlockBytes = std::size_t{64} << 10;
constexpr std::string_view kGzipMagic = "\x1F\x8B";
constexpr std::string_view kZstdMagic = "\x28\xB5\x2F\xFD";

constexpr int log2Of(std::size_t bytes) {
  int log = 0;
  while ((std::size_t{1} << log) < bytes) ++log;
  return log;
}

}  // namespace

const char* fileNamed(Packing packing) {
  switch (packing) {
    case Packing::gzip:
      return "the .gz file";
    case Packing::zstd:
      return "the .zst file";
    case Packing::plain:
      break;
  }
  return "the file";
}

const char* streamNamed(Packing packing) {
  switch (packing) {
    case Packing::gzip:
      return "gzip stream";
    case Packing::zstd:
      return "zstd frame";
    case Packing::plain:
      break;
  }
  return "text";
}

void addSourceBytes(SourceBytes& bytes, const char* data, std::size_t size) {
  bytes.count += size;
  bytes.crc = static_cast<std::uint32_t>(
      crc32_z(bytes.crc, reinterpret_cast<const Bytef*>(data), static_cast<z_size_t>(size)));
}

bool operator==(const SourceBytes& a, const SourceBytes& b) {
  return a.count == b.count && a.crc == b.crc;
}

struct TraceText::Inflater {
  z_stream stream{};

  Inflater() {
    // 16 + window bits: a gzip wrapper only, its header and trailer checked.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

struct TraceText::Unzstd {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  ZSTD_inBuffer in{nullptr, 0, 0};
  // What the decoder is given at most in a call: the rest of a header or of a block. Given no
  // more, a call decodes at most one block, so that the text of the blocks before a damaged one
  // is handed out before the damage is met (a call that fails hands out nothing).
  std::size_t wanted = 1;

  Unzstd() {
    if (context == nullptr || ZSTD_isError(ZSTD_DCtx_setParameter(context, ZSTD_d_windowLogMax,
                                                                  log2Of(kMostZstdWindow)))) {
      ZSTD_freeDCtx(context);
      throw std::bad_alloc();
    }
  }
  ~Unzstd() { ZSTD_freeDCtx(context); }
  Unzstd(const Unzstd&) = delete;
  Unzstd& operator=(const Unzstd&) = delete;
};

TraceText::TraceText(std::streambuf& source) : source_(source), input_(kBlockBytes) {}

TraceText::~TraceText() = default;

bool TraceText::takeSource() {
  if (sourceEnded_) return false;
  const std::streamsize got =
      source_.sgetn(input_.data(), static_cast<std::streamsize>(input_.size()));
  if (got <= 0) {
    sourceEnded_ = true;
    return false;
  }
  const auto size = static_cast<std::size_t>(got);
  addSourceBytes(sourceRead_, input_.data(), size);
  if (inflater_ != nullptr) {
    inflater_->stream.next_in = reinterpret_cast<Bytef*>(input_.data());
    inflater_->stream.avail_in = static_cast<uInt>(size);
  } else if (unzstd_ != nullptr) {
    unzstd_->in = ZSTD_inBuffer{input_.data(), size, 0};
  } else {
    setg(input_.data(), input_.data(), input_.data() + size);
  }
  return true;
}

TraceText::int_type TraceText::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (end_ != TextEnd::more || drained_) return traits_type::eof();
  if (!started_) {
    started_ = true;
    // The first four bytes decide, however few a read gives.
    std::size_t have = 0;
    while (have < kZstdMagic.size()) {
      const std::streamsize got =
          source_.sgetn(input_.data() + have, static_cast<std::streamsize>(input_.size() - have));
      if (got <= 0) {
        sourceEnded_ = true;
        break;
      }
      addSourceBytes(sourceRead_, input_.data() + have, static_cast<std::size_t>(got));
      have += static_cast<std::size_t>(got);
    }
    const std::string_view start(input_.data(), have);
    if (start.starts_with(kZstdMagic)) {
      packing_ = Packing::zstd;
      unzstd_ = std::make_unique<Unzstd>();
      unzstd_->in = ZSTD_inBuffer{input_.data(), have, 0};
      output_.resize(kBlockBytes);
      return unzstdMore();
    }
    if (start.starts_with(kGzipMagic)) {
      packing_ = Packing::gzip;
      inflater_ = std::make_unique<Inflater>();
      inflater_->stream.next_in = reinterpret_cast<Bytef*>(input_.data());
      inflater_->stream.avail_in = static_cast<uInt>(have);
      output_.resize(kBlockBytes);
      return inflateMore();
    }
    if (have == 0) {
      end_ = TextEnd::complete;
      return traits_type::eof();
    }
    setg(input_.data(), input_.data(), input_.data() + have);
    return traits_type::to_int_type(*gptr());
  }
  if (packing_ == Packing::zstd) return unzstdMore();
  if (packing_ == Packing::gzip) return inflateMore();
  if (!takeSource()) {
    end_ = TextEnd::complete;
    return traits_type::eof();
  }
  return traits_type::to_int_type(*gptr());
}

TraceText::int_type TraceText::afterStreamEnd(bool more) {
  // One stream to a trace: nothing may follow it.
  if (more || takeSource()) {
    end_ = TextEnd::damaged;
    fault_ = std::string("bytes follow the end of its ") + streamNamed(packing_);
  } else {
    end_ = TextEnd::complete;
  }
  return traits_type::eof();
}

TraceText::int_type TraceText::unzstdMore() {
  ZSTD_inBuffer& in = unzstd_->in;
  for (;;) {
    if (streamEnded_) return afterStreamEnd(in.pos < in.size);
    if (in.pos == in.size) takeSource();
    ZSTD_outBuffer out{output_.data(), output_.size(), 0};
    ZSTD_inBuffer part{in.src, std::min(in.size, in.pos + unzstd_->wanted), in.pos};
    const std::size_t result = ZSTD_decompressStream(unzstd_->context, &out, &part);
    in.pos = part.pos;
    if (ZSTD_isError(result)) {
      end_ = TextEnd::damaged;
      fault_ = std::string("zstd: ") + ZSTD_getErrorName(result);
      if (ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge) {
        fault_ += ", a window over the " + std::to_string(kMostZstdWindow >> 20) +
                  " MiB a trace's reader takes";
      } else if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation) {
        throw std::bad_alloc();
      }
    } else if (result == 0) {
      // The frame is decoded to its end, its checksum checked, and all of it handed out.
      streamEnded_ = true;
    } else {
      // The decoder's hint for a block takes the next block's 3-byte header with it.
      unzstd_->wanted = result > 3 ? result - 3 : result;
    }
    if (!streamEnded_ && end_ == TextEnd::more && out.pos == 0 && in.pos == in.size &&
        sourceEnded_) {
      // Nothing more to decode from: the frame stops here.
      end_ = TextEnd::cut;
    }
    if (out.pos > 0) {
      setg(output_.data(), output_.data(), output_.data() + out.pos);
      return traits_type::to_int_type(*gptr());
    }
    if (end_ != TextEnd::more) return traits_type::eof();
  }
}

TraceText::int_type TraceText::inflateMore() {
  z_stream& z = inflater_->stream;
  for (;;) {
    if (streamEnded_) return afterStreamEnd(z.avail_in > 0);
    if (z.avail_in == 0) takeSource();
    z.next_out = reinterpret_cast<Bytef*>(output_.data());
    z.avail_out = static_cast<uInt>(output_.size());
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = output_.size() - z.avail_out;
    if (result == Z_STREAM_END) {
      streamEnded_ = true;
    } else if (result == Z_BUF_ERROR && z.avail_in == 0 && sourceEnded_) {
      // Nothing more to decode from: the stream stops here.
      end_ = TextEnd::cut;
    } else if (result == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (result != Z_OK) {
      end_ = TextEnd::damaged;
      fault_ =
          std::string("zlib: ") + (z.msg != nullptr ? z.msg : "error " + std::to_string(result));
    }
    // What was decoded before an error is read still: the error is met at its own place.
    if (produced > 0) {
      setg(output_.data(), output_.data(), output_.data() + produced);
      return traits_type::to_int_type(*gptr());
    }
    if (end_ != TextEnd::more) return traits_type::eof();
  }
}

LineRead TraceText::readLine(std::string& line, std::size_t limit) {
  line.clear();
  for (;;) {
    if (gptr() == egptr() && traits_type::eq_int_type(underflow(), traits_type::eof())) {
      return line.empty() ? LineRead::none : LineRead::cut;
    }
    const char* begin = gptr();
    const auto available = static_cast<std::size_t>(egptr() - gptr());
    const void* feed = std::memchr(begin, '\n', available);
    const std::size_t take = feed != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(feed) - begin)
                                 : available;
    if (line.size() + take > limit) {
      const std::size_t room = limit - line.size();
      line.append(begin, room);
      gbump(static_cast<int>(room));
      return LineRead::tooLong;
    }
    line.append(begin, take);
    gbump(static_cast<int>(take + (feed != nullptr ? 1 : 0)));
    if (feed != nullptr) return LineRead::complete;
  }
}

void TraceText::drainSource() {
  drained_ = true;
  setg(nullptr, nullptr, nullptr);
  // The compressed stream's input no longer matters; plain text goes to a get area no one reads.
  inflater_.reset();
  unzstd_.reset();
  while (takeSource()) {
  }
  setg(nullptr, nullptr, nullptr);
}

}  // namespace trace
