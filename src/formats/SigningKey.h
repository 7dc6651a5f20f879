#pragma once
// An Ed25519 key that signs content sets (the publisher's, with its private half) or checks
// their signatures (the game's, public half only). Files are PEM: the private key as PKCS#8
// ("BEGIN PRIVATE KEY"), readable by its owner only; the public key as SubjectPublicKeyInfo
// ("BEGIN PUBLIC KEY"). A key is named by its id: the first 8 bytes of the SHA-256 of its 32
// raw public key bytes, as 16 lower-case hex digits.

#include <memory>
#include <string>
#include <string_view>

namespace Velmora {

class SigningKey {
 public:
  static constexpr size_t kSignatureSize = 64;

  static SigningKey Generate();
  // Throw std::runtime_error naming the file and why (unreadable, not PEM, not Ed25519).
  static SigningKey ReadPrivate(const std::string& path);
  static SigningKey ReadPublic(const std::string& path);
  static SigningKey FromPublicPem(std::string_view pem, const std::string& source);

  // Creates the file with mode 0600 and refuses to replace an existing one, so that a key
  // in use is never lost to a slip. Throws std::runtime_error.
  void WritePrivate(const std::string& path) const;
  std::string PublicPem() const;

  bool HasPrivate() const { return hasPrivate_; }
  const std::string& Id() const { return id_; }

  // The 64-byte signature of `message`; needs the private half. Throws std::runtime_error.
  std::string Sign(std::string_view message) const;
  bool Verify(std::string_view message, std::string_view signature) const;

 private:
  struct Key;
  SigningKey(std::shared_ptr<Key> key, bool hasPrivate);

  std::shared_ptr<Key> key_;
  bool hasPrivate_ = false;
  std::string id_;
};

}  // namespace Velmora
