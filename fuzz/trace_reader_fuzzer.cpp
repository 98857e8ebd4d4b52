// libFuzzer target: the input bytes are a trace file, read as a replay's check reads one. The
// first byte chooses how: the rest as it is (plain text, or a zstd frame or gzip stream whole,
// cut or damaged), or the rest compressed first, as the recording build compresses it (zstd) or
// as gzip, so that every text the fuzzer makes is also read through either decoder. The reader
// must end every input as a trace or a refusal with its line, and never hold more than a line.
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "trace/trace_reader.h"

namespace {

std::string gzipOf(const std::uint8_t* data, std::size_t size) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::abort();
  }
  std::string out(deflateBound(&z, static_cast<uLong>(size)), '\0');
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One frame with its checksum, flushed halfway as the recording flushes at its points.
std::string zstdOf(const std::uint8_t* data, std::size_t size) {
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  if (context == nullptr) std::abort();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 20);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out(ZSTD_compressBound(size) + 64, '\0');
  ZSTD_outBuffer to{out.data(), out.size(), 0};
  ZSTD_inBuffer first{data, size / 2, 0};
  ZSTD_inBuffer rest{data + size / 2, size - size / 2, 0};
  for (std::size_t left = 1; left != 0;) {
    left = ZSTD_compressStream2(context, &to, &first, ZSTD_e_flush);
    if (ZSTD_isError(left)) std::abort();
  }
  for (std::size_t left = 1; left != 0;) {
    left = ZSTD_compressStream2(context, &to, &rest, ZSTD_e_end);
    if (ZSTD_isError(left)) std::abort();
  }
  out.resize(to.pos);
  ZSTD_freeCCtx(context);
  return out;
}

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "trace_reader_fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // 1: gzip, 2: zstd; 0 and 3: as it is.
  const int how = data[0] & 3;
  const bool compress = how == 1 || how == 2;
  const std::string bytes = how == 1 ? gzipOf(data + 1, size - 1)
                            : how == 2
                                ? zstdOf(data + 1, size - 1)
                                : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  std::istringstream in(bytes);
  trace::TraceReader reader;
  calls::Call call;
  std::int64_t lastLine = 1;
  if (trace::openTrace(in, reader) == trace::ReadStatus::call) {
    while (trace::readCall(reader, call) == trace::ReadStatus::call) {
      require(reader.lineOfCall > lastLine, "a call's line did not move on");
      lastLine = reader.lineOfCall;
      require(reader.line.size() <= trace::kMaxLineBytes + 1, "a line longer than the limit");
    }
  }
  if (reader.status == trace::ReadStatus::malformed) {
    require(reader.problem.line >= 1 && !reader.problem.what.empty(),
            "a refusal without its line or what is wrong");
  } else {
    require(reader.status == trace::ReadStatus::end, "neither an end nor a refusal");
    require(reader.ending.completeTicks >= 0 && reader.ending.lines >= 1, "an ending of nothing");
  }
  // Compressed whole, the text decodes to its end.
  if (compress) require(!reader.ending.streamCut, "a whole compressed stream read as cut");
  reader.text->drainSource();
  require(reader.text->sourceRead().count == bytes.size(), "the source was not read whole");
  return 0;
}
