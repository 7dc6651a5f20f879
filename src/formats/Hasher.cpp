/*
 * Feeds bytes into an OpenSSL digest context and gives the result as raw bytes or hex text. The
 * constructor picks the algorithm and readies the context, Update adds to it and Digest finishes
 * it. HexDigest goes through Digest, so one hasher yields one result by either of them. HexOfFile
 * runs the whole sequence over a file read in blocks.
 */
#include "formats/Hasher.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

namespace Velmora {

struct Hasher::Context {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Hasher::Hasher(Algorithm algorithm) : context_(std::make_unique<Context>()) {
  const bool md5 = algorithm == Algorithm::Md5;
  if (!context_->ctx || EVP_DigestInit_ex(context_->ctx, md5 ? EVP_md5() : EVP_sha256(), nullptr) != 1)
    throw std::runtime_error(md5 ? "MD5 is not available" : "SHA-256 is not available");
}

// Stands where Context is a complete type: the header only declares it, and unique_ptr needs its
// destructor.
Hasher::~Hasher() = default;

void Hasher::Update(const void* data, size_t size) {
  EVP_DigestUpdate(context_->ctx, data, size);
}

std::string Hasher::Digest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_->ctx, digest, &size);
  return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string Hasher::HexDigest() {
  return HexOf(Digest());
}

std::string Hasher::HexOf(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, so that 0xfa gives the indexes 15 and 10 ("fa"); a signed char could shift to a
  // negative index.
  for (unsigned char byte : bytes) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

std::string Hasher::HexOfFile(Algorithm algorithm, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Hasher hasher(algorithm);
  std::vector<char> buffer(1 << 20);
  while (true) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::runtime_error error(path + ": " + std::strerror(errno));
      ::close(fd);
      throw error;
    }
    if (n == 0) break;
    hasher.Update(buffer.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return hasher.HexDigest();
}

}  // namespace Velmora
