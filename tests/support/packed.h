// Compressed traces for the tests: a text compressed as the recording build compresses a trace
// (one zstd frame with its checksum, a point a reader can decode up to wherever asked), the same
// as one gzip member (which a person may make, and the reader reads), and a trace file's text
// read back, plain or compressed, by the reader's own decoding.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace twinholster::testing {

// One zstd frame of the text, level 1 with its content checksum, flushed to a decodable point
// (ZSTD_e_flush) after each of the given byte offsets, in order; where each point ends in the
// compressed bytes goes to pointsAt.
std::string zstdOf(const std::string& text, const std::vector<std::size_t>& flushAfter = {},
                   std::vector<std::size_t>* pointsAt = nullptr);
// The same, flushed after every line that holds `marker` ("scriptWait(", say).
std::string zstdFlushedAt(const std::string& text, const std::string& marker);
// One gzip member of the text, flushed to a decodable point (Z_SYNC_FLUSH) after each of the
// given byte offsets, in order; where each point ends in the compressed bytes goes to pointsAt.
std::string gzipOf(const std::string& text, const std::vector<std::size_t>& syncAfter = {},
                   std::vector<std::size_t>* pointsAt = nullptr);
// The same, flushed after every line that holds `marker`.
std::string gzipSyncedAt(const std::string& text, const std::string& marker);
// A trace file's text as the trace reader decodes it: its bytes, decoded when they are zstd or
// gzip.
std::string traceTextOf(const std::filesystem::path& file);
// The same of bytes in memory, as far as they decode; `whole` says whether they are a zstd frame
// or a gzip stream that ends as it should, its checksum checked.
std::string decompressed(std::string_view bytes, bool* whole = nullptr);

}  // namespace twinholster::testing
