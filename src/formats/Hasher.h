#pragma once
// A digest computed piece by piece through OpenSSL's EVP interface, the one piece behind Md5
// and Sha256: its bytes, or the bytes as lower-case hexadecimal digits.

#include <memory>
#include <string>
#include <string_view>

namespace Velmora {

class Hasher {
 public:
  enum class Algorithm { Md5, Sha256 };

  explicit Hasher(Algorithm algorithm);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest bytes of everything added so far; the hasher is spent afterwards.
  std::string Digest();
  std::string HexDigest();

  // Bytes as lower-case hex digits, two per byte, most significant first.
  static std::string HexOf(std::string_view bytes);
  // The hex digest of a file's bytes; throws std::runtime_error with the system's reason when
  // the file cannot be read.
  static std::string HexOfFile(Algorithm algorithm, const std::string& path);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace Velmora
