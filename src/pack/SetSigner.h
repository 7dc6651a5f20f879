#pragma once
// Signs a packed content set: writes CONTENT/<version file>.sig, the detached signature of
// the version file's exact bytes and of the SHA-256 of every file it lists (the format is in
// formats/ContentSignature.h). Signing the same set with the same key gives the same bytes.

#include <filesystem>
#include <string>

#include "formats/SigningKey.h"

namespace pack {

class SetSigner {
 public:
  // Signs CONTENT/<versionName>, whose files lie in CONTENT/<folder>. Returns whether the
  // signature file's bytes changed. Throws std::runtime_error naming what cannot be read,
  // parsed or written.
  static bool Sign(const std::filesystem::path& contentDir, const std::string& versionName,
                   const std::string& folder, const Velmora::SigningKey& key);

  // The signature file of a version file.
  static std::filesystem::path SignaturePath(const std::filesystem::path& contentDir,
                                             const std::string& versionName);
};

}  // namespace pack
