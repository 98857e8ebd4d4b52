// Checks and writes the runner's output files. Only a regular file, or a path where none is yet,
// takes an output: a FIFO would hold the run until something reads it, and a device is no file.
#include "runner/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "runner/file_kind.h"
#include "runner/shown_text.h"

namespace runner {

namespace {

std::string reason() {
  return std::strerror(errno);
}

std::string notAFile(const std::string& file, const char* other) {
  return shownPath(file) + ": is " + other +
         ", not a regular file; an output is written only to a file";
}

std::filesystem::file_type typeOf(mode_t mode) {
  using std::filesystem::file_type;
  if (S_ISREG(mode)) return file_type::regular;
  if (S_ISDIR(mode)) return file_type::directory;
  if (S_ISFIFO(mode)) return file_type::fifo;
  if (S_ISSOCK(mode)) return file_type::socket;
  if (S_ISCHR(mode)) return file_type::character;
  if (S_ISBLK(mode)) return file_type::block;
  return file_type::unknown;
}

// Opens for writing what is, or becomes, a regular file. O_NONBLOCK keeps a FIFO that appears
// after the check from holding the open until a reader comes.
int openRegular(const std::string& file, int flags, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | flags, 0666);
  if (fd < 0) {
    error = shownPath(file) + ": cannot be written: " + reason();
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0) {
    if (const char* other = otherThanFile(typeOf(status.st_mode))) {
      error = notAFile(file, other);
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

// Two names of one file: the same file where both are there, or the same path where they would
// be made.
bool sameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code failed;
  if (fs::equivalent(a, b, failed)) return true;
  const fs::path madeAt = fs::weakly_canonical(a, failed);
  if (failed) return false;
  const fs::path otherAt = fs::weakly_canonical(b, failed);
  return !failed && madeAt == otherAt;
}

}  // namespace

bool checkOutputFile(const std::string& file, const std::vector<RunFile>& others,
                     std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  for (const RunFile& other : others) {
    if (sameFile(file, other.path)) {
      error = shownPath(file) + ": is " + other.is;
      return false;
    }
  }
  // A path that is not there, or cannot be looked at, is left to open to judge.
  const fs::file_type type = fs::status(file, ignored).type();
  if (type != fs::file_type::not_found && type != fs::file_type::none) {
    if (const char* other = otherThanFile(type)) {
      error = notAFile(file, other);
      return false;
    }
  }
  const bool existed = fs::exists(fs::symlink_status(file, ignored));
  const int fd = openRegular(file, 0, error);
  if (fd < 0) return false;
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return true;
}

bool writeOutputFile(const std::string& file, const std::string& content, std::string& error) {
  const int fd = openRegular(file, O_TRUNC, error);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = shownPath(file) + ": cannot be written: " + reason();
      ::close(fd);
      ::unlink(file.c_str());
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = shownPath(file) + ": cannot be written: " + reason();
    ::unlink(file.c_str());
    return false;
  }
  return true;
}

}  // namespace runner
