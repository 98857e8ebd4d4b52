// gzip streams for the tests: a text compressed as the recording build compresses a trace (one
// gzip member, a point a reader can decode up to wherever asked), and a trace file's text read
// back, plain or compressed, by the reader's own decoding.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace twinholster::testing {

// One gzip member of the text, flushed to a decodable point (Z_SYNC_FLUSH) after each of the
// given byte offsets, in order; where each point ends in the compressed bytes goes to pointsAt.
std::string gzipOf(const std::string& text, const std::vector<std::size_t>& syncAfter = {},
                   std::vector<std::size_t>* pointsAt = nullptr);
// The same, flushed after every line that holds `marker` ("scriptWait(", say).
std::string gzipSyncedAt(const std::string& text, const std::string& marker);
// A trace file's text as the trace reader decodes it: its bytes, inflated when they are gzip.
std::string traceTextOf(const std::filesystem::path& file);
// The same of bytes in memory, as far as they decode; `whole` says whether they are a gzip stream
// that ends as a gzip member ends, its trailer checked.
std::string decompressed(std::string_view bytes, bool* whole = nullptr);

}  // namespace twinholster::testing
