#pragma once
// An MD5 digest computed piece by piece (a download hashes its bytes as they arrive), written
// as 32 lower-case hexadecimal digits.

#include <memory>
#include <string>
#include <string_view>

namespace Velmora {

class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything added so far; the hasher is spent afterwards.
  std::string HexDigest();

  // Throws std::runtime_error with the system's reason when the file cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace Velmora
