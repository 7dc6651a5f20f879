// Signing keys and the signature files of content sets: what a signature accepts, and every
// way a version file, its signature or the key behind it can be wrong.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ContentTestSupport.h"
#include "formats/ContentSignature.h"
#include "formats/Sha256.h"
#include "formats/SigningKey.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// Every test gets a fresh folder, a fresh key and a script set of three files at version 22.
// versionText and record are the raw and the parsed form of the same version file, and the helpers
// pass both, so a test that changes one must keep the other in mind.
class ContentSignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteContent(content.Path(), 3, SetFiles{}, 22, scripts);
    versionText = ReadFile(content / "script_version");
    record.FromText(versionText);
  }
  ContentSignature Sign(const SigningKey& by) const {
    return ContentSignature::Make("script_version", versionText, record.files, content / "Script", by);
  }
  // Only the signature text and the trusted keys vary here; tests that alter the version file or
  // its list call ContentSignature::Verify directly.
  std::vector<std::string> Verify(const std::string& text, const std::vector<SigningKey>& trusted) const {
    return ContentSignature::Verify("script_version", versionText, record.files, text, trusted);
  }

  TempDir content;
  SetFiles scripts{{{"Script", "script-manifest"}, {"l_main.sc", "main"}, {"ui/l_panel.sc", "panel"}}};
  std::string versionText;
  ScriptVersionData record;
  SigningKey key = SigningKey::Generate();
};

TEST_F(ContentSignatureTest, ASignatureGivesTheSha256OfEveryListedFileInOrder) {
  const std::string text = Sign(key).Text();
  EXPECT_TRUE(text.starts_with("velmora-content-signature 1\nset script_version\nkey " + key.Id() + "\n"));
  std::vector<std::string> expected;
  // The hashes are computed from the bytes in listing order, the order in which Verify must return
  // them.
  for (const auto& [name, bytes] : scripts.files) {
    Sha256 sha;
    sha.Update(bytes);
    expected.push_back(sha.HexDigest());
  }
  EXPECT_EQ(Verify(text, {key}), expected);
  // One text per signature: read back, it writes the same bytes; signed again, too.
  EXPECT_EQ(ContentSignature::Parse(text).Text(), text);
  // Signing is deterministic: the same set and key give the same text, so packing again doesn't
  // change the signature file.
  EXPECT_EQ(Sign(key).Text(), text);
}

TEST_F(ContentSignatureTest, EitherOfTwoTrustedKeysVerifiesSoThatKeysCanBeRotated) {
  const SigningKey next = SigningKey::Generate();
  EXPECT_NO_THROW(Verify(Sign(key).Text(), {key, next}));
  EXPECT_NO_THROW(Verify(Sign(next).Text(), {key, next}));
  // The same signature passes above and fails here; the only difference is that its key is no
  // longer in the trusted list.
  EXPECT_THROW(Verify(Sign(next).Text(), {key}), std::runtime_error);
}

// The refusals, each with the words of its reason.
TEST_F(ContentSignatureTest, WhatARefusedSetIsRefusedFor) {
  const std::string good = Sign(key).Text();
  // Changes the first occurrence only. If `from` were absent, replace would throw out_of_range, so
  // a case can't slip through with an unchanged signature.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // The signature of the version file that came before this one.
  ScriptVersionData older;
  // The files are the same and only the version differs, 21 instead of 22, so the refusal must
  // come from the version text and not from a file hash.
  older.patchVersion = 21;
  older.files = record.files;
  const std::string olderText = older.ToText();
  const std::string stale =
      ContentSignature::Make("script_version", olderText, older.files, content / "Script", key).Text();
  // A version file that lists one file fewer, signed as it is.
  ScriptVersionData fewer;
  // Same version and same key, but only the manifest is listed. The signature is valid for its own
  // version file, just not for the fixture's.
  fewer.patchVersion = 22;
  fewer.files.Set("Script", *record.files.Find("Script"));
  const std::string fewerSigned =
      ContentSignature::Make("script_version", fewer.ToText(), fewer.files, content / "Script", key).Text();
  std::string changedHash = good;
  // A file's line has its 64 hex digits right before the space and the name, so going back 64 from
  // that space lands on the first digit of the hash.
  char& digit = changedHash[good.find(" l_main.sc") - 64];
  // Swapping in another hex digit keeps the text well formed, so it gets past the format checks
  // and fails on the signature itself.
  digit = digit == '0' ? '1' : '0';
  std::string flipped = good;
  // The last character is the line feed, so the one before it is the end of the signature.
  flipped[flipped.size() - 2] = flipped[flipped.size() - 2] == '0' ? '1' : '0';

  struct Case {
    const char* what;
    std::string signature;
    std::string reason;
  };
  // Each reason is a part of the expected message, so a case that is refused for some other cause
  // fails too.
  const Case cases[] = {
      {"no signature at all", "", "malformed signature"},
      {"a signature of another key", Sign(SigningKey::Generate()).Text(), "which this game does not trust"},
      {"a changed signature byte", flipped, "does not match its text"},
      {"a changed file hash", changedHash, "does not match its text"},
      {"the signature of an older version file", stale, "of another version file"},
      {"a signed list that lacks a file", fewerSigned, "of another version file"},
      {"upper-case hex digits", replaced(key.Id(), "ABCDEF0123456789"), "16 lower-case hex digits"},
      {"a carriage return", replaced("\nkey", "\r\nkey"), "malformed signature"},
      {"no final line feed", good.substr(0, good.size() - 1), "no line feed"},
      {"text after the signature", good + "file x\n", "after the signature"},
      {"another format", replaced("signature 1", "signature 2"), "not a content signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      Verify(c.signature, {key});
      // This failure is not fatal, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }

  // A version file tampered with after signing, or served as the other set.
  const std::string tampered = versionText.substr(0, versionText.size() - 3) + "99}";
  // The end of the version text is replaced while the list of files stays as signed, so checking
  // the list alone would not notice.
  EXPECT_THROW(ContentSignature::Verify("script_version", tampered, record.files, good, {key}),
               std::runtime_error);
  // Text, list and signature all belong together here; only the set name differs from the one the
  // signature carries.
  EXPECT_THROW(ContentSignature::Verify("res_version", versionText, record.files, good, {key}),
               std::runtime_error);
  // A list that names the files in another order than the signature.
  VersionFiles reordered;
  // Walks backwards, stepping before each read because end() can't be read. Script, l_main.sc,
  // ui/l_panel.sc becomes ui/l_panel.sc, l_main.sc, Script, with the same hashes.
  for (auto it = record.files.end(); it != record.files.begin();) {
    --it;
    reordered.Set(it->first, it->second);
  }
  EXPECT_THROW(ContentSignature::Verify("script_version", versionText, reordered, good, {key}),
               std::runtime_error);
}

TEST_F(ContentSignatureTest, APrivateKeyFileIsItsOwnersAloneAndNeverReplaced) {
  TempDir keys;
  const std::string file = keys / "content.key";
  key.WritePrivate(file);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const std::string before = ReadFile(file);
  // A different key is offered for the same path; the write must throw and leave the old bytes in
  // place.
  EXPECT_THROW(SigningKey::Generate().WritePrivate(file), std::runtime_error);
  EXPECT_EQ(ReadFile(file), before);

  const SigningKey again = SigningKey::ReadPrivate(file);
  EXPECT_EQ(again.Id(), key.Id());
  WriteFile(keys / "content.pub", key.PublicPem());
  const SigningKey published = SigningKey::ReadPublic(keys / "content.pub");
  EXPECT_EQ(published.Id(), key.Id());
  EXPECT_FALSE(published.HasPrivate());
  EXPECT_THROW(published.Sign("x"), std::runtime_error);
  // The private half read back from disk signs and the published half verifies, which proves that
  // the two files belong together. A wrong message gives false, not an exception.
  EXPECT_TRUE(published.Verify("message", again.Sign("message")));
  EXPECT_FALSE(published.Verify("massage", again.Sign("message")));
  // Each file holds its own half only.
  EXPECT_THROW(SigningKey::ReadPublic(file), std::runtime_error);
  EXPECT_THROW(SigningKey::ReadPrivate(keys / "content.pub"), std::runtime_error);
  EXPECT_THROW(SigningKey::ReadPublic(keys / "missing.pub"), std::runtime_error);
}

}  // namespace
