/*
 * Makes, loads, stores and uses Ed25519 keys through OpenSSL. Generate, ReadPrivate and
 * FromPublicPem each obtain an OpenSSL key, wrap it in a shared Key and hand it to the private
 * constructor, which derives the id; ReadPublic reads a file for FromPublicPem. Whether the
 * private half is there is settled at that point, and WritePrivate and Sign test it first. A
 * failing OpenSSL call throws std::runtime_error, except in Verify, which answers false.
 */
#include "formats/SigningKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "formats/ContentFiles.h"
#include "formats/Sha256.h"

namespace Velmora {
namespace {

// Takes the oldest queued error, then drops the rest so that they cannot turn up in the message of
// a later failure.
std::string OpenSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// Owns a BIO and frees it on scope exit, a throw included; a null one is refused at once, so users
// need no check.
struct Bio {
  BIO* bio;
  explicit Bio(BIO* b) : bio(b) {
    if (!bio) throw std::runtime_error("out of memory");
  }
  ~Bio() { BIO_free(bio); }
  std::string Text() const {
    char* data = nullptr;
    // data points into the BIO's own buffer, so the bytes are copied out while the BIO still
    // lives.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(size));
  }
};

}  // namespace

struct SigningKey::Key {
  EVP_PKEY* pkey;
  explicit Key(EVP_PKEY* p) : pkey(p) {}
  ~Key() { EVP_PKEY_free(pkey); }
};

// The body uses key_ because the parameter has been moved from. The id is cut from the raw digest,
// not from its hex text: 8 of the 32 bytes become 16 digits.
SigningKey::SigningKey(std::shared_ptr<Key> key, bool hasPrivate)
    : key_(std::move(key)), hasPrivate_(hasPrivate) {
  unsigned char raw[32];
  size_t size = sizeof raw;
  if (EVP_PKEY_get_raw_public_key(key_->pkey, raw, &size) != 1 || size != sizeof raw)
    throw std::runtime_error("not an Ed25519 key");
  Sha256 sha;
  sha.Update(raw, size);
  id_ = Sha256::HexOf(sha.Digest().substr(0, 8));
}

SigningKey SigningKey::Generate() {
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  const bool made = ctx && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_keygen(ctx, &pkey) == 1;
  // Freed ahead of the test, so success and failure both release it; a null ctx is accepted.
  EVP_PKEY_CTX_free(ctx);
  if (!made) throw std::runtime_error("cannot make an Ed25519 key: " + OpenSslReason());
  return SigningKey(std::make_shared<Key>(pkey), true);
}

SigningKey SigningKey::ReadPrivate(const std::string& path) {
  const std::string pem = ReadWholeFile(path);
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio.bio, nullptr, nullptr, nullptr);
  if (!pkey) throw std::runtime_error(path + ": not a PEM private key: " + OpenSslReason());
  // Wrapped before the type test, so that the throw below frees the key.
  auto key = std::make_shared<Key>(pkey);
  if (EVP_PKEY_id(pkey) != EVP_PKEY_ED25519) throw std::runtime_error(path + ": not an Ed25519 key");
  return SigningKey(std::move(key), true);
}

SigningKey SigningKey::ReadPublic(const std::string& path) {
  return FromPublicPem(ReadWholeFile(path), path);
}

SigningKey SigningKey::FromPublicPem(std::string_view pem, const std::string& source) {
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  EVP_PKEY* pkey = PEM_read_bio_PUBKEY(bio.bio, nullptr, nullptr, nullptr);
  if (!pkey) throw std::runtime_error(source + ": not a PEM public key: " + OpenSslReason());
  auto key = std::make_shared<Key>(pkey);
  if (EVP_PKEY_id(pkey) != EVP_PKEY_ED25519) throw std::runtime_error(source + ": not an Ed25519 key");
  return SigningKey(std::move(key), false);
}

void SigningKey::WritePrivate(const std::string& path) const {
  if (!hasPrivate_) throw std::runtime_error("key " + id_ + " has no private half");
  Bio bio(BIO_new(BIO_s_mem()));
  // Encoded in full before the file is created, so an encoding failure leaves no file behind.
  if (PEM_write_bio_PrivateKey(bio.bio, key_->pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("cannot encode the private key: " + OpenSslReason());
  const std::string pem = bio.Text();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  // The mode given to open is narrowed by the umask only; this makes it exact.
  bool ok = ::fchmod(fd, 0600) == 0;
  // write may take only part of the text: if 100 of 119 bytes go out, the next round sends 19 from
  // offset 100.
  for (size_t done = 0; ok && done < pem.size();) {
    const ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  // Saved here because close and unlink may change errno.
  const int error = errno;
  ::close(fd);
  // O_EXCL means this call made the file, so no older key is removed; left behind, a partial file
  // would block a retry.
  if (!ok) {
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

std::string SigningKey::PublicPem() const {
  Bio bio(BIO_new(BIO_s_mem()));
  if (PEM_write_bio_PUBKEY(bio.bio, key_->pkey) != 1)
    throw std::runtime_error("cannot encode the public key: " + OpenSslReason());
  return bio.Text();
}

std::string SigningKey::Sign(std::string_view message) const {
  if (!hasPrivate_) throw std::runtime_error("key " + id_ + " has no private half");
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string signature(kSignatureSize, '\0');
  size_t size = signature.size();
  // Ed25519 does its own hashing, so no digest is named and the message goes through the one-shot
  // call.
  const bool signed_ =
      ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
      EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!signed_ || size != kSignatureSize) throw std::runtime_error("cannot sign: " + OpenSslReason());
  return signature;
}

bool SigningKey::Verify(std::string_view message, std::string_view signature) const {
  if (signature.size() != kSignatureSize) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool good =
      ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
      EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  // A failed check can leave errors queued, which OpenSslReason would later report as the cause of
  // something else.
  ERR_clear_error();
  return good;
}

}  // namespace Velmora
