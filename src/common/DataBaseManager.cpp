/*
 * Turns text into Base64 cipher text and back under a pass phrase, and tracks which component is
 * the current instance. Encryption derives a key, runs the cipher and encodes the bytes;
 * decryption decodes, checks the block length, runs the cipher in reverse and decodes UTF-8. The
 * two directions treat failure differently: encryption lets exceptions through, while decryption
 * turns them into a log call and an empty string. The cipher path uses no component state, so it
 * does not depend on the wake and destroy hooks.
 */
#include "common/DataBaseManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "common/Log.h"
#include "common/Utf8.h"

namespace {

// Key bytes are wiped when they go out of scope, also on failure.
struct Key {
  std::array<unsigned char, 16> bytes{};
  // OPENSSL_cleanse is used because a plain memset on an object about to die may be optimised
  // away.
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The cipher context is freed (and so cleared) on every path.
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// An MD5 digest is 16 bytes, which fills the key array exactly; a longer digest would write past
// its end.
void DeriveKey(std::string_view passPhrase, Key& key) {
  unsigned int size = 0;
  if (!EVP_Digest(passPhrase.data(), passPhrase.size(), key.bytes.data(), &size, EVP_md5(), nullptr))
    throw std::runtime_error("MD5 failed");
}

// Runs two-key Triple-DES ECB with PKCS#7 padding. Returns false when decryption finds the
// padding broken; throws on any other failure of the cipher.
bool RunCipher(const Key& key, bool encrypt, const unsigned char* in, size_t size,
               std::vector<unsigned char>& out) {
  // OpenSSL takes and returns lengths as int. Leaving 8 spare keeps both the input length and the
  // padded output length within that range.
  if (size > INT32_MAX - 8) throw std::runtime_error("text too long for Triple-DES");
  CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!context) throw std::runtime_error("cannot create a cipher context");
  // The two-key EDE cipher reads all 16 key bytes. The IV argument is null because ECB has none.
  if (!EVP_CipherInit_ex(context.get(), EVP_des_ede_ecb(), nullptr, key.bytes.data(), nullptr,
                         encrypt ? 1 : 0))
    throw std::runtime_error("Triple-DES is not available");
  // Padding adds 1 to 8 bytes, so one extra block is always enough: 5 bytes of text become 8, and
  // 8 bytes become 16.
  out.assign(size + 8, 0);
  int written = 0, last = 0;
  if (!EVP_CipherUpdate(context.get(), out.data(), &written, in, static_cast<int>(size)))
    throw std::runtime_error("Triple-DES failed");
  // The final step handles the last block, so it must write after the bytes already produced. When
  // decrypting, this is where the padding is checked.
  if (!EVP_CipherFinal_ex(context.get(), out.data() + written, &last)) {
    // By now the buffer may hold decrypted blocks, so it is wiped before the caller gets control
    // back.
    OPENSSL_cleanse(out.data(), out.size());
    if (!encrypt) return false;
    throw std::runtime_error("Triple-DES failed");
  }
  out.resize(static_cast<size_t>(written + last));
  return true;
}

// Returns the 6-bit value of a Base64 character, or -1 for any other, including '='.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard Base64 with '=' padding; white space between characters is skipped, as the
// platform's decoder does.
bool DecodeBase64(std::string_view text, std::vector<unsigned char>& out) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact.push_back(c);
  // Checked after white space is dropped, so line breaks do not count. Empty text passes and
  // decodes to no bytes.
  if (compact.size() % 4 != 0) return false;
  size_t padding = 0;
  while (padding < 2 && padding < compact.size() && compact[compact.size() - 1 - padding] == '=') ++padding;
  out.clear();
  out.reserve(compact.size() / 4 * 3);
  uint32_t group = 0;
  // Each character adds 6 bits, and four make 24 bits, or three bytes. Only up to two trailing '='
  // are left out of the loop, so one anywhere else is rejected by Base64Value.
  for (size_t i = 0; i < compact.size() - padding; ++i) {
    int value = Base64Value(compact[i]);
    if (value < 0) return false;
    group = group << 6 | static_cast<uint32_t>(value);
    if (i % 4 == 3) {
      out.push_back(static_cast<unsigned char>(group >> 16));
      out.push_back(static_cast<unsigned char>(group >> 8));
      out.push_back(static_cast<unsigned char>(group));
      group = 0;
    }
  }
  // A short last group holds 18 or 12 bits, of which the lowest 2 or 4 are dropped. "TWE=" gathers
  // 79236, giving 77 and 97 ("Ma"); "TQ==" gathers 1232, giving 77 ("M").
  if (padding == 1) {
    out.push_back(static_cast<unsigned char>(group >> 10));
    out.push_back(static_cast<unsigned char>(group >> 2));
  } else if (padding == 2) {
    out.push_back(static_cast<unsigned char>(group >> 4));
  }
  return true;
}

std::string EncodeBase64(const std::vector<unsigned char>& bytes) {
  // Four characters for every started group of three bytes: 8 bytes give 12 characters.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                             static_cast<int>(bytes.size()));
  text.resize(static_cast<size_t>(size));
  return text;
}

}  // namespace

void DataBaseManager::OnWake() {
  instance = this;
}

void DataBaseManager::OnDestroyed() {
  // A freed component must not stay reachable.
  if (instance == this) instance = nullptr;
}

std::string DataBaseManager::EncryptString(std::string_view str, std::string_view key) {
  Key derived;
  DeriveKey(key, derived);
  std::vector<unsigned char> cipher;
  // The result can be ignored because false is returned only when decrypting. Empty text still
  // yields one block of padding, so the result is never empty.
  RunCipher(derived, true, reinterpret_cast<const unsigned char*>(str.data()), str.size(), cipher);
  return EncodeBase64(cipher);
}

std::string DataBaseManager::DecryptString(std::string_view str, std::string_view key) {
  // Each rejecting branch sets the reason and falls through to the log call at the end; success
  // returns from inside the try block, so the pointer is set whenever that call is reached.
  const char* failure = nullptr;
  try {
    Key derived;
    DeriveKey(key, derived);
    std::vector<unsigned char> cipher, plain;
    if (!DecodeBase64(str, cipher)) {
      failure = "The text is not Base64.";
    } else if (cipher.empty() || cipher.size() % 8 != 0) {
      // Empty input ends here too, since it is valid Base64 for zero bytes.
      failure = "The cipher text is not a whole number of 8-byte blocks.";
    } else if (!RunCipher(derived, false, cipher.data(), cipher.size(), plain)) {
      failure = "The padding is invalid (wrong pass phrase or damaged text).";
    } else {
      std::string text =
          utf8::Decode(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
      // The text must be built before this wipe, as it is made from these bytes.
      OPENSSL_cleanse(plain.data(), plain.size());
      return text;
    }
  } catch (const std::exception& e) {
    GM::Log::e(std::string("DecryptString failed. return empty string.") + e.what());
    return "";
  }
  GM::Log::e(std::string("DecryptString failed. return empty string.") + failure);
  return "";
}
