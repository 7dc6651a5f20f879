/*
 * Builds, reads and checks the signed list of hashes that belongs to one version text. Make hashes
 * the version text and the listed files, then signs what SignedText lays out; Text adds the
 * signature line. Verify goes the other way: Parse splits the text, the key id selects a key, and
 * the signature is checked before the set, version hash and file list are compared. Verify never
 * opens the listed files: it returns their signed hashes, and comparing them with the actual bytes
 * is left to its caller.
 */
#include "formats/ContentSignature.h"

#include <algorithm>
#include <stdexcept>

#include "formats/Sha256.h"

namespace Velmora {
namespace {

// Writer and parser share these prefixes. The trailing space belongs to each: values are appended
// straight after it, and Field cuts it off along with the word.
constexpr std::string_view kSet = "set ";
constexpr std::string_view kKey = "key ";
constexpr std::string_view kVersion = "version ";
constexpr std::string_view kFile = "file ";
constexpr std::string_view kSignature = "signature ";
constexpr size_t kKeyIdDigits = 16;
constexpr size_t kShaDigits = 64;

// Upper-case digits are refused, so a hash or signature has a single spelling.
bool IsLowerHex(std::string_view text, size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

bool IsLineText(std::string_view text) {
  return !text.empty() && text.find_first_of("\r\n") == std::string_view::npos;
}

// Checks nothing itself: the input must have passed IsLowerHex. "3f" gives 3 << 4 | 15, which is
// 63.
std::string FromHex(std::string_view hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string bytes(hex.size() / 2, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(value(hex[2 * i]) << 4 | value(hex[2 * i + 1]));
  return bytes;
}

std::string Sha256Of(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.HexDigest();
}

// Reads the text line by line; every line must end with a LF.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  size_t Offset() const { return at_; }
  // For "ab\ncd\n" the first call returns "ab" and moves at_ to 3. The result is a view into the
  // text, which must outlive it. Text that stops before its signature line also ends in this
  // throw.
  std::string_view Next() {
    const size_t end = text_.find('\n', at_);
    if (end == std::string_view::npos) throw std::runtime_error("the last line has no line feed");
    std::string_view line = text_.substr(at_, end - at_);
    at_ = end + 1;
    ++number_;
    return line;
  }
  // The value after `key`, which the line must start with.
  std::string_view Field(std::string_view line, std::string_view key) const {
    // The number reported is that of the line Next returned last, so a line has to be checked
    // before the next one is fetched.
    if (!line.starts_with(key))
      throw std::runtime_error("line " + std::to_string(number_) + " does not start with \"" +
                               std::string(key.substr(0, key.size() - 1)) + "\"");
    return line.substr(key.size());
  }
  std::runtime_error Error(const std::string& what) const {
    return std::runtime_error("line " + std::to_string(number_) + ": " + what);
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
  int number_ = 0;
};

}  // namespace

// The order here must match the order in which Parse reads, and any change to these bytes
// invalidates signatures already made.
std::string ContentSignature::SignedText() const {
  std::string text;
  text.append(kMagic).append("\n");
  text.append(kSet).append(set).append("\n");
  text.append(kKey).append(keyId).append("\n");
  text.append(kVersion).append(versionSha256).append("\n");
  for (const auto& [name, sha] : files) text.append(kFile).append(sha).append(" ").append(name).append("\n");
  return text;
}

std::string ContentSignature::Text() const {
  return SignedText().append(kSignature).append(Sha256::HexOf(signature)).append("\n");
}

ContentSignature ContentSignature::Parse(std::string_view text) {
  if (text.size() > kMaxBytes)
    throw std::runtime_error("larger than " + std::to_string(kMaxBytes) + " bytes");
  Lines lines(text);
  ContentSignature s;
  if (lines.Next() != kMagic)
    throw std::runtime_error("not a content signature (no \"" + std::string(kMagic) + "\" line)");
  s.set = lines.Field(lines.Next(), kSet);
  if (!IsLineText(s.set) || s.set.find(' ') != std::string::npos) throw lines.Error("malformed set name");
  s.keyId = lines.Field(lines.Next(), kKey);
  if (!IsLowerHex(s.keyId, kKeyIdDigits)) throw lines.Error("the key id is not 16 lower-case hex digits");
  s.versionSha256 = lines.Field(lines.Next(), kVersion);
  if (!IsLowerHex(s.versionSha256, kShaDigits))
    throw lines.Error("the version hash is not 64 lower-case hex digits");
  // File lines run until the signature line, and there may be none. Reaching the end of the text
  // first makes Next throw.
  while (true) {
    std::string_view line = lines.Next();
    if (line.starts_with(kSignature)) {
      std::string_view hex = line.substr(kSignature.size());
      if (!IsLowerHex(hex, 2 * SigningKey::kSignatureSize))
        throw lines.Error("the signature is not 128 lower-case hex digits");
      s.signature = FromHex(hex);
      break;
    }
    std::string_view entry = lines.Field(line, kFile);
    std::string_view sha = entry.substr(0, kShaDigits);
    // After 64 digits comes a space at index 64 and the name from 65, so 66 characters is the
    // least. A shorter entry fails before entry[64] is read.
    if (!IsLowerHex(sha, kShaDigits) || entry.size() < kShaDigits + 2 || entry[kShaDigits] != ' ')
      throw lines.Error("a file line is not \"file <64 hex digits> <name>\"");
    std::string_view name = entry.substr(kShaDigits + 1);
    if (name.find('\r') != std::string_view::npos) throw lines.Error("a carriage return in a file name");
    s.files.emplace_back(std::string(name), std::string(sha));
  }
  if (!lines.AtEnd()) throw std::runtime_error("text after the signature line");
  return s;
}

ContentSignature ContentSignature::Make(const std::string& set, std::string_view versionText,
                                        const VersionFiles& files, const std::string& folder,
                                        const SigningKey& key) {
  ContentSignature s;
  s.set = set;
  s.keyId = key.Id();
  s.versionSha256 = Sha256Of(versionText);
  // The list's order is kept, because Verify compares names position by position. The MD5 from the
  // version file is not used here.
  for (const auto& [name, md5] : files) {
    if (!IsLineText(name))
      throw std::runtime_error("cannot sign the file name '" + name + "': it holds a line break");
    s.files.emplace_back(name, Sha256::OfFile(folder + "/" + name));
  }
  // Signing comes last, since SignedText needs the other fields filled in.
  s.signature = key.Sign(s.SignedText());
  return s;
}

std::vector<std::string> ContentSignature::Verify(const std::string& set, std::string_view versionText,
                                                  const VersionFiles& files, std::string_view signatureText,
                                                  const std::vector<SigningKey>& trusted) {
  ContentSignature s;
  try {
    s = Parse(signatureText);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("malformed signature: ") + e.what());
  }
  // The key id is still an unproven claim here; it only chooses which of the trusted keys has to
  // confirm the signature.
  auto key =
      std::find_if(trusted.begin(), trusted.end(), [&](const SigningKey& k) { return k.Id() == s.keyId; });
  if (key == trusted.end())
    throw std::runtime_error("signed by key " + s.keyId + ", which this game does not trust");
  // The signed bytes are the text itself, up to the signature line.
  const std::string_view signedPart = signatureText.substr(0, signatureText.rfind(kSignature));
  // Searching from the back finds the signature line even if a file name contains "signature ":
  // Parse has established that this line is the last and has only hex digits after its prefix.
  if (!key->Verify(signedPart, s.signature))
    throw std::runtime_error("the signature does not match its text under key " + s.keyId);
  // A matching signature proves only who signed the text; the checks from here on tie it to the
  // requested set, version text and files.
  if (s.set != set) throw std::runtime_error("the signature is of " + s.set + ", not of " + set);
  if (const std::string sha = Sha256Of(versionText); sha != s.versionSha256)
    throw std::runtime_error("the signature is of another version file (SHA-256 " + s.versionSha256 +
                             ", this one's is " + sha + ")");
  std::vector<std::string> hashes;
  // Both lists are walked in step. With files a, b, a signed list a, c fails at b, and a signed
  // list a, b, c leaves c over for the check after the loop.
  auto signedFile = s.files.begin();
  for (const auto& [name, md5] : files) {
    if (signedFile == s.files.end() || signedFile->first != name)
      throw std::runtime_error("the signature does not list '" + name + "' where the version file does");
    // The hash is taken before the iterator advances, so hashes[i] belongs to files[i].
    hashes.push_back((signedFile++)->second);
  }
  if (signedFile != s.files.end())
    throw std::runtime_error("the signature lists '" + signedFile->first +
                             "', which the version file does not");
  return hashes;
}

}  // namespace Velmora
