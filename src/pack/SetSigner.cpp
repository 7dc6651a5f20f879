/*
 * Reads the version file once and uses that same text both as the bytes to sign and as the list of
 * files to cover. Sign has to come after the last change to the version file or the files it
 * lists, since the signature describes them as they are at that moment.
 */
#include "pack/SetSigner.h"

#include <stdexcept>

#include "formats/ContentSignature.h"
#include "formats/VersionData.h"
#include "pack/FileWriter.h"

namespace pack {

std::filesystem::path SetSigner::SignaturePath(const std::filesystem::path& contentDir,
                                               const std::string& versionName) {
  return contentDir / (versionName + ".sig");
}

bool SetSigner::Sign(const std::filesystem::path& contentDir, const std::string& versionName,
                     const std::string& folder, const Velmora::SigningKey& key) {
  const std::string text = ReadWholeFile(contentDir / versionName);
  // Either record reads the file list; the numbers are not signed apart from the bytes.
  Velmora::ScriptVersionData record;
  // The parser's message is thrown again with the path in front.
  try {
    record.FromText(text);
  } catch (const std::exception& e) {
    throw std::runtime_error((contentDir / versionName).string() + ": " + e.what());
  }
  const auto signature =
      Velmora::ContentSignature::Make(versionName, text, record.files, (contentDir / folder).string(), key);
  return WriteFileIfChanged(SignaturePath(contentDir, versionName), signature.Text());
}

}  // namespace pack
