// Atomic file replacement.

#include "pack/FileWriter.h"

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

bool HoldsExactly(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) ||
      std::filesystem::file_size(path, error) != bytes.size() || error)
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return in.good() || in.eof() ? current == bytes : false;
}

}  // namespace

bool WriteFileIfChanged(const std::filesystem::path& path, std::string_view bytes) {
  if (HoldsExactly(path, bytes)) return false;
  std::filesystem::path temp = path;
  temp += ".tmp" + std::to_string(::getpid());
  {
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::string reason = errno ? std::strerror(errno) : "write error";
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw std::runtime_error("cannot write " + temp.string() + ": " + reason);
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

}  // namespace pack
