#include "runner/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace runner {

namespace {

std::string reason() {
  return std::strerror(errno);
}

}  // namespace

bool checkOutputFile(const std::string& file, const std::string& scenarioFile, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  if (scenarioFile != "-" && fs::equivalent(file, scenarioFile, ignored)) {
    error = file + ": is the scenario file itself";
    return false;
  }
  const bool existed = fs::exists(fs::symlink_status(file, ignored));
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = file + ": cannot be written: " + reason();
    return false;
  }
  ::close(fd);
  if (!existed) ::unlink(file.c_str());
  return true;
}

bool writeOutputFile(const std::string& file, const std::string& content, std::string& error) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = file + ": cannot be written: " + reason();
    return false;
  }
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = file + ": cannot be written: " + reason();
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    error = file + ": cannot be written: " + reason();
    return false;
  }
  return true;
}

}  // namespace runner
