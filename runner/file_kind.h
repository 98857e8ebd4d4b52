// What a path names, in the words a message uses when it is not a regular file: the runner reads
// and writes only regular files, since a FIFO would wait for its other end and a device may
// never end.
#pragma once

#include <filesystem>

namespace runner {

// Null for a regular file; otherwise what the path is, as "a directory".
inline const char* otherThanFile(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::regular:
      return nullptr;
    case std::filesystem::file_type::directory:
      return "a directory";
    case std::filesystem::file_type::fifo:
      return "a FIFO (named pipe)";
    case std::filesystem::file_type::character:
    case std::filesystem::file_type::block:
      return "a device";
    case std::filesystem::file_type::socket:
      return "a socket";
    default:
      return "of an unknown kind";
  }
}

}  // namespace runner
