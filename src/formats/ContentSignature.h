#pragma once
// The detached signature of a content set's version file, published beside it as
// "<version file>.sig" (res_version.sig, script_version.sig). The version file itself stays
// as it is; the signature covers its exact bytes and the SHA-256 of every file it lists.
//
// The file is UTF-8 text of lines, each ended by one LF, fields separated by one space:
//   velmora-content-signature 1
//   set res_version                         the version file's name
//   key 3f2a9c0d1e4b5a6f                    id of the signing key (see SigningKey.h)
//   version <64 hex digits>                 SHA-256 of the version file's bytes
//   file <64 hex digits> <name>             one per listed file, in the version file's order;
//   ...                                     the name is the rest of the line
//   signature <128 hex digits>              Ed25519 signature
// Hex digits are lower case. The signature is over the file's own bytes from its start up to
// and including the LF before "signature": the reader takes nothing that is not signed, and
// one set of values has exactly one text. Anything else (another line, order, case, a CR, a
// missing final LF) is refused.
//
// A signature speaks for one version text only: its "version" hash must be that of the
// fetched version file, and its file list must name exactly the files that version file
// lists, in order. So a signature of an older version file, or a version file that gained or
// lost a file, is refused however well it is signed.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/SigningKey.h"
#include "formats/VersionData.h"

namespace Velmora {

struct ContentSignature {
  static constexpr std::string_view kMagic = "velmora-content-signature 1";
  static constexpr size_t kMaxBytes = 64u << 20;

  std::string set;
  std::string keyId;
  std::string versionSha256;
  std::vector<std::pair<std::string, std::string>> files;  // name → SHA-256 hex
  std::string signature;                                   // 64 bytes

  // The signed part of the text, and the whole text.
  std::string SignedText() const;
  std::string Text() const;

  // Throws std::runtime_error saying what is wrong.
  static ContentSignature Parse(std::string_view text);

  // Signs a version file's exact bytes; `files` is that text read into its record, and
  // `folder` holds the listed files. Throws std::runtime_error for a file that cannot be read
  // or a name that a line cannot hold.
  static ContentSignature Make(const std::string& set, std::string_view versionText,
                               const VersionFiles& files, const std::string& folder, const SigningKey& key);

  // Checks the signature text of the version text `versionText` of set `set`, read into
  // `files`, against the trusted keys, and returns the SHA-256 of every listed file, in list
  // order. Throws std::runtime_error saying why the set is refused.
  static std::vector<std::string> Verify(const std::string& set, std::string_view versionText,
                                         const VersionFiles& files, std::string_view signatureText,
                                         const std::vector<SigningKey>& trusted);
};

}  // namespace Velmora
