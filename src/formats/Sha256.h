#pragma once
// A SHA-256 digest computed piece by piece (a download hashes its bytes as they arrive),
// written as 64 lower-case hexadecimal digits. Signed content sets name every file by it.

#include <memory>
#include <string>
#include <string_view>

namespace Velmora {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The 32 digest bytes of everything added so far; the hasher is spent afterwards.
  std::string Digest();
  std::string HexDigest();

  // Bytes as lower-case hex digits, two per byte, most significant first.
  static std::string HexOf(std::string_view bytes);
  // Throws std::runtime_error with the system's reason when the file cannot be read.
  static std::string OfFile(const std::string& path);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace Velmora
