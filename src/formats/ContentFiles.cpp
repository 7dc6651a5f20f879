/*
 * Reads, replaces and flushes files through POSIX calls, and checks or escapes their names. A
 * replacement is written to a temporary file, flushed, closed and renamed over the target, whose
 * folder is flushed last. RemoveLeftoverTemps knows those temporaries by their names alone, so the
 * suffix in WriteFileAtomically and the test in IsTempName must change together.
 */
#include "formats/ContentFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace Velmora {
namespace {

constexpr std::string_view kTempMark = ".tmp";
constexpr size_t kTempRandomLength = 6;  // the XXXXXX that mkostemp fills in

// Reads errno, so callers build the error before close or unlink can overwrite it, and throw it
// afterwards.
std::runtime_error SystemError(const std::string& what, const std::string& path) {
  return std::runtime_error(what + " '" + path + "': " + std::strerror(errno));
}

// Runs `flush` (fsync, syncfs) on the file or folder at `path`.
void Flush(const std::string& path, int (*flush)(int)) {
  // Read-only suffices for a flush, and a folder cannot be opened for writing.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot open", path);
  if (flush(fd) != 0) {
    auto error = SystemError("cannot flush", path);
    ::close(fd);
    throw error;
  }
  ::close(fd);
}

bool IsTempName(std::string_view name) {
  // Something must precede the mark: "a.tmpAb12Cd" passes, ".tmpAb12Cd" with its ten characters
  // does not.
  if (name.size() <= kTempMark.size() + kTempRandomLength) return false;
  std::string_view random = name.substr(name.size() - kTempRandomLength);
  std::string_view mark = name.substr(name.size() - kTempRandomLength - kTempMark.size(), kTempMark.size());
  return mark == kTempMark &&
         std::all_of(random.begin(), random.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

}  // namespace

bool IsSafeRelativePath(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    // A trailing slash leaves an empty last segment: "a/" restarts at index 2, the end, and is
    // refused.
    std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot open", path);
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = SystemError("cannot read", path);
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  // A unique name, so that writing one file never clobbers another whose name ends in ".tmp".
  std::string temp = path + ".tmpXXXXXX";
  // mkostemp fills in the Xs inside temp itself, so the later rename and unlink name the real
  // file.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw SystemError("cannot create", temp);
  ::fchmod(fd, 0644);
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = SystemError("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      throw error;
    }
    // write may take fewer bytes than asked: if 6 of 10 go out, the next pass offers the last 4.
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    auto error = SystemError("cannot write", temp);
    ::close(fd);
    ::unlink(temp.c_str());
    throw error;
  }
  // close can still report a failed write; the descriptor is not closed again, as its number may
  // already be reused.
  if (::close(fd) != 0) {
    auto error = SystemError("cannot write", temp);
    ::unlink(temp.c_str());
    throw error;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto error = SystemError("cannot replace", path);
    ::unlink(temp.c_str());
    throw error;
  }
  // A throw here comes after the rename, so path already holds the new bytes; the earlier failures
  // leave the old file in place.
  SyncToDisk(target.has_parent_path() ? target.parent_path().string() : ".");
}

void SyncToDisk(const std::string& path) {
  Flush(path, ::fsync);
}

void SyncFileSystem(const std::string& path) {
  Flush(path, ::syncfs);
}

// Looks at the folder itself, not its subfolders. It must not run while WriteFileAtomically is
// writing there, or it may delete a temporary that is about to be renamed.
size_t RemoveLeftoverTemps(const std::string& folder) {
  size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && IsTempName(entry.path().filename().string()) &&
        std::filesystem::remove(entry.path(), ec))
      ++removed;
  return removed;
}

std::string EscapeUrlPath(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  // Bytes are taken unsigned so that those above 127 still index the table from 0 to 15: C3
  // becomes "%C3", a space "%20".
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace Velmora
