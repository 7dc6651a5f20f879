#pragma once
// DataBaseManager: symmetric encryption of texts for the scripts' stored data. The pass
// phrase comes with every call; nothing is kept.
//
// Cipher text: standard Base64 of two-key Triple-DES (ECB, PKCS#7 padding) over the text's
// UTF-8 bytes, with key 1 = key 3 = the first 8 bytes and key 2 = the last 8 bytes of the
// MD5 of the pass phrase's UTF-8 bytes. No IV, header or length: 8n bytes before Base64.

#include <string>
#include <string_view>

#include "engine/Component.h"

class DataBaseManager : public engine::Component {
 public:
  // The component that woke last; cleared when that component is destroyed.
  static inline DataBaseManager* instance = nullptr;

  // Throws std::runtime_error when the cipher fails.
  static std::string EncryptString(std::string_view str, std::string_view key);
  // Never throws for bad input: returns "" and logs one error line (GM::Log::e).
  static std::string DecryptString(std::string_view str, std::string_view key);

 protected:
  void OnWake() override;
  void OnDestroyed() override;
};
