// Encryption of stored texts: known cipher texts, round trips, lengths and failed decryption.

#include "common/DataBaseManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/LogCapture.h"
#include "support/Switches.h"

namespace {

// The fixed start of each failure line; a reason must follow it.
constexpr std::string_view kFailure = "DecryptString failed. return empty string.";

// Cipher texts made with the openssl command line: des-ede3-ecb under K1 K2 K1, where
// K1 K2 = MD5("secret").
TEST(DataBaseManagerTest, MatchesTwoKeyTripleDesUnderTheMd5OfThePassPhrase) {
  EXPECT_EQ(DataBaseManager::EncryptString("hello", "secret"), "oo+x77ayEsk=");
  // An empty text still yields one block, made up entirely of padding.
  EXPECT_EQ(DataBaseManager::EncryptString("", "secret"), "FWgzeuB3qSY=");
  // The text is encrypted as its 17 UTF-8 bytes, padded to 24, which makes 32 Base64 characters.
  EXPECT_EQ(DataBaseManager::EncryptString("Zug fährt 列车", "secret"), "aIt6MJ4De+QeQ2t73p1uIsDFdWG+4CDU");
  EXPECT_EQ(DataBaseManager::DecryptString("aIt6MJ4De+QeQ2t73p1uIsDFdWG+4CDU", "secret"), "Zug fährt 列车");
}

TEST(DataBaseManagerTest, RoundTripsAndLengths) {
  struct Case {
    std::string text;
    size_t base64Length;
  };
  // Padding always adds at least one byte, so 8 bytes fill two blocks. The 1000 bytes are padded
  // to 1008, which is 336 groups of 3 and so 1344 characters.
  const std::vector<Case> cases = {
      {"", 12},
      {"7 bytes", 12},
      {"8 bytes!", 24},
      {"héllo", 12},
      {"列车时刻表", 24},
      {std::string(1000, 'x'), 1344},
      {std::string("a\0b", 3), 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    // MD5 gives 16 bytes for a pass phrase of any length, so the key size never depends on it.
    for (const char* key : {"", "k", "a longer pass phrase with ü"}) {
      std::string cipher = DataBaseManager::EncryptString(c.text, key);
      EXPECT_EQ(cipher.size(), c.base64Length);
      EXPECT_EQ(DataBaseManager::DecryptString(cipher, key), c.text);
    }
  }
}

TEST(DataBaseManagerTest, Base64MayHoldLineBreaks) {
  // This is the cipher text of "hello" from the first test; line breaks and blanks are dropped
  // before decoding.
  EXPECT_EQ(DataBaseManager::DecryptString("oo+x\r\n77ay Esk=\n", "secret"), "hello");
}

TEST(DataBaseManagerTest, FailedDecryptionReturnsEmptyAndLogsOneLine) {
  const std::string cipher = DataBaseManager::EncryptString("a stored text", "right");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"not base64 at all!", "right"},
      {"oo+x77ayEsk", "secret"},   // length not a multiple of 4
      {"oo+x77ayEs=k", "secret"},  // padding inside
      {"AAAA", "secret"},          // 3 bytes: not a whole block
      {"", "secret"},              // no block at all
      {cipher, "wrong"},           // bad padding after decryption
  };
  for (const auto& [text, key] : cases) {
    SCOPED_TRACE(text);
    // The switch and the capture are made anew for each case, so the count of one line covers this
    // call alone.
    const testsupport::SwitchesOn errors{&GM::Log::isLogError};
    const testsupport::LogCapture log;
    EXPECT_EQ(DataBaseManager::DecryptString(text, key), "");
    const auto lines = log.Lines(engine::LogLevel::Error);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(kFailure)) << lines[0];
    // The line must say more than the fixed start, namely why decryption failed.
    EXPECT_GT(lines[0].size(), kFailure.size());
  }
}

TEST(DataBaseManagerTest, NothingIsLoggedWithTheErrorSwitchOff) {
  // No switch is turned on here; the empty result must be the same without the log line.
  const testsupport::LogCapture log;
  EXPECT_EQ(DataBaseManager::DecryptString("!!", "k"), "");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(DataBaseManagerTest, InstanceIsTheComponentThatWoke) {
  engine::World::Get().Reset();
  EXPECT_EQ(DataBaseManager::instance, nullptr);
  auto object = engine::SceneObject::Create("database");
  auto* component = object->AddComponent<DataBaseManager>();
  // Adding the component is enough to set the instance; no frame has to run.
  EXPECT_EQ(DataBaseManager::instance, component);
  engine::SceneObject::DestroyImmediate(object.get());
  // Destruction clears the pointer at once, so it never refers to a dead component.
  EXPECT_EQ(DataBaseManager::instance, nullptr);
  engine::World::Get().Reset();
}

}  // namespace
