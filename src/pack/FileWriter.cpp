// Whole-file reads and atomic file replacement.

#include "pack/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pack {
namespace {

// Any doubt counts as a difference: a missing, non-regular or unreadable file gives false, so the
// caller goes on to write. Sizes are compared first, which spares reading a file that cannot
// match.
bool HoldsExactly(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) != bytes.size() || error)
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A failed open sets failbit and gives false, so an unreadable file is not mistaken for an empty
  // match.
  return in.good() || in.eof() ? current == bytes : false;
}

std::runtime_error Failure(const std::string& what, int error) {
  return std::runtime_error(what + ": " + std::strerror(error));
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure("cannot read " + path.string(), errno);
  struct stat info {};
  // Opening a directory read-only can succeed, so it is refused here with EISDIR as the reason.
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw Failure("cannot read " + path.string(), EISDIR);
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any bytes arrived; trying again loses nothing.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved first because close may overwrite errno.
      const int error = errno;
      ::close(fd);
      throw Failure("cannot read " + path.string(), error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return bytes;
}

bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes) {
  if (HoldsExactly(path, bytes)) return false;
  std::filesystem::path temp = path;
  // The process id keeps two processes from sharing a temporary file: process 41 writes a.txt
  // through a.txt.tmp41.
  temp += ".tmp" + std::to_string(::getpid());
  {
    // Cleared so that a stale errno is not reported as the reason; if the stream fails without
    // setting it, EIO stands in.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late failure such as a full disk shows in the check below.
    out.close();
    if (!out) {
      const int error = errno ? errno : EIO;
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw Failure("cannot write " + path.string(), error);
    }
  }
  std::error_code error;
  std::filesystem::rename(temp, path, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
  }
  return true;
}

void MakeFolder(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) throw std::runtime_error("cannot make the folder " + path.string() + ": " + error.message());
}

}  // namespace pack
