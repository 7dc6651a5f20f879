#pragma once
// The --sign step that `pack scripts` and `pack res` share.

#include <optional>
#include <string>

#include "formats/SigningKey.h"

namespace cli {

// Reads KEYFILE when one is given, so that a wrong key stops the command before it packs.
std::optional<Velmora::SigningKey> ReadSigningKey(const std::string& keyFile);

// Signs CONTENT_DIR/<versionName> (files in CONTENT_DIR/<folder>) with the key and says so on
// stderr; without a key, warns when an earlier signature stays beside the repacked set.
void SignPackedSet(const std::string& command, const std::string& contentDir, const std::string& versionName,
                   const std::string& folder, const std::optional<Velmora::SigningKey>& key);

}  // namespace cli
