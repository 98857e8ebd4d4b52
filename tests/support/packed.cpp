/*
 * Packs texts as zstd or gzip in memory, with flushes at chosen places, and reads packed bytes
 * back through trace::TraceText. A flush makes all the text before it decodable from the bytes
 * written so far, without ending the stream, so the recorded offsets are places where a cut still
 * leaves a readable beginning.
 */
#include "tests/support/packed.h"

#include <zlib.h>
#include <zstd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "trace/trace_text.h"

namespace twinholster::testing {

namespace {

// Deflates `size` bytes into out with the flush given; every byte goes in.
void deflateInto(z_stream& z, const char* data, std::size_t size, int flush, std::string& out) {
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  char block[1 << 14];
  do {
    z.next_out = reinterpret_cast<Bytef*>(block);
    z.avail_out = sizeof block;
    const int result = deflate(&z, flush);
    // Z_BUF_ERROR only says that no progress was possible, as when the previous round exactly
    // filled the block and nothing was left to write.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      throw std::runtime_error("deflate failed");
    }
    out.append(block, sizeof block - z.avail_out);
  } while (z.avail_out == 0 || z.avail_in > 0);
}

// Offsets just past each line that holds the marker. For "aXb\nXc" and marker "X" that is {4}: the
// last line has no newline and gives no point. A line with two markers gives its point twice.
std::vector<std::size_t> linesHolding(const std::string& text, const std::string& marker) {
  std::vector<std::size_t> points;
  for (std::size_t at = text.find(marker); at != std::string::npos;
       at = text.find(marker, at + 1)) {
    const std::size_t end = text.find('\n', at);
    if (end != std::string::npos) points.push_back(end + 1);
  }
  return points;
}

// Compresses `size` bytes into out to the end the mode asks for.
void zstdInto(ZSTD_CCtx* context, const char* data, std::size_t size, ZSTD_EndDirective mode,
              std::string& out) {
  ZSTD_inBuffer in{data, size, 0};
  char block[1 << 14];
  for (;;) {
    ZSTD_outBuffer put{block, sizeof block, 0};
    const std::size_t left = ZSTD_compressStream2(context, &put, &in, mode);
    if (ZSTD_isError(left)) throw std::runtime_error("ZSTD_compressStream2 failed");
    out.append(block, put.pos);
    // Zero means that the flush or the frame is fully written out; anything else means output is
    // still held back and needs another block.
    if (left == 0) return;
  }
}

}  // namespace

// `flushAfter` holds offsets into the text, in ascending order, and `pointsAt` receives the packed
// size after each flush.
std::string zstdOf(const std::string& text, const std::vector<std::size_t>& flushAfter,
                   std::vector<std::size_t>* pointsAt) {
  ZSTD_CCtx* const context = ZSTD_createCCtx();
  if (context == nullptr) throw std::runtime_error("ZSTD_createCCtx failed");
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string out;
  std::size_t at = 0;
  try {
    for (const std::size_t point : flushAfter) {
      // A skipped point adds nothing to `pointsAt`: for 10 bytes and {4, 2, 12, 8}, flushes come
      // after 4 and 8 only, giving two entries.
      if (point < at || point > text.size()) continue;
      zstdInto(context, text.data() + at, point - at, ZSTD_e_flush, out);
      if (pointsAt != nullptr) pointsAt->push_back(out.size());
      at = point;
    }
    zstdInto(context, text.data() + at, text.size() - at, ZSTD_e_end, out);
  } catch (...) {
    // The context is a plain C resource, so it is freed here before the exception travels on.
    ZSTD_freeCCtx(context);
    throw;
  }
  ZSTD_freeCCtx(context);
  return out;
}

std::string zstdFlushedAt(const std::string& text, const std::string& marker) {
  return zstdOf(text, linesHolding(text, marker));
}

std::string gzipOf(const std::string& text, const std::vector<std::size_t>& syncAfter,
                   std::vector<std::size_t>* pointsAt) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  std::size_t at = 0;
  for (const std::size_t point : syncAfter) {
    if (point < at || point > text.size()) continue;
    deflateInto(z, text.data() + at, point - at, Z_SYNC_FLUSH, out);
    if (pointsAt != nullptr) pointsAt->push_back(out.size());
    at = point;
  }
  // Runs even when no text is left, since Z_FINISH also writes the last block and the trailer.
  deflateInto(z, text.data() + at, text.size() - at, Z_FINISH, out);
  deflateEnd(&z);
  return out;
}

std::string gzipSyncedAt(const std::string& text, const std::string& marker) {
  return gzipOf(text, linesHolding(text, marker));
}

std::string decompressed(std::string_view bytes, bool* whole) {
  std::stringbuf source(std::string(bytes), std::ios::in | std::ios::binary);
  trace::TraceText text(source);
  // The text must be drained before `whole` is worked out, because how it ended is known only
  // after the last read. Plain input is never reported as whole.
  std::string out{std::istreambuf_iterator<char>(&text), std::istreambuf_iterator<char>()};
  if (whole != nullptr) {
    *whole = text.packing() != trace::Packing::plain && text.end() == trace::TextEnd::complete;
  }
  return out;
}

std::string traceTextOf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  trace::TraceText text(*in.rdbuf());
  return {std::istreambuf_iterator<char>(&text), std::istreambuf_iterator<char>()};
}

}  // namespace twinholster::testing
