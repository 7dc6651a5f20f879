/*
 * Loads the optional signing key before a pack and, after it, signs the new set or warns about an
 * older signature. The pack commands carry the optional from the first call to the second; an
 * empty one means unsigned.
 */
#include "PackSigning.h"

#include <filesystem>
#include <iostream>

#include "pack/SetSigner.h"

namespace cli {

std::optional<Velmora::SigningKey> ReadSigningKey(const std::string& keyFile) {
  if (keyFile.empty()) return std::nullopt;
  return Velmora::SigningKey::ReadPrivate(keyFile);
}

void SignPackedSet(const std::string& command, const std::string& contentDir, const std::string& versionName,
                   const std::string& folder, const std::optional<Velmora::SigningKey>& key) {
  const auto signature = pack::SetSigner::SignaturePath(contentDir, versionName);
  if (key) {
    pack::SetSigner::Sign(contentDir, versionName, folder, *key);
    std::cerr << command << ": signed " << versionName << " with key " << key->Id() << " in "
              << signature.string() << "\n";
    return;
  }
  // With the error_code a failed lookup counts as no signature instead of throwing after the set
  // is already packed.
  std::error_code error;
  if (std::filesystem::exists(signature, error))
    std::cerr << command << ": warning: " << signature.string()
              << " was made for an earlier set and no longer verifies; sign again with --sign KEYFILE\n";
}

}  // namespace cli
