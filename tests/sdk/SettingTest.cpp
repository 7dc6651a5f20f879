// Platform settings: the runner's value before the game's shipped default, seconds checked,
// and a damaged defaults file reported without quoting what it holds.

#include "sdk/Setting.h"

#include "SdkTestSupport.h"
#include "engine/Application.h"
#include "support/LogCapture.h"

namespace {

// Checks where a platform setting comes from: the value set on the application, then a string in
// platform.json, then the empty string. SetUp points the application at the test's folder, and
// Ship writes the defaults file there. SecondsSetting uses the same settings but parses a number
// and takes a fallback from the caller.
class SettingTest : public sdktest::SdkTest {
 protected:
  void SetUp() override {
    // The base goes first because it empties and recreates `dir`, where Ship writes.
    SdkTest::SetUp();
    engine::Application::SetFolders({"", "", dir.string()});
  }
  void TearDown() override {
    // Settings are static and outlive the fixture; an empty value counts as unset, so the next
    // test starts without them.
    for (const char* name : {"adUnitId", "adDuration"}) engine::Application::SetSetting(name, "");
    SdkTest::TearDown();
  }
  void Ship(const std::string& json) { std::ofstream(dir / "platform.json") << json; }
};

TEST_F(SettingTest, TheRunnersValueComesBeforeTheShippedDefault) {
  // Asked before the file exists. The file shipped next is still picked up, so a missing file is
  // not remembered.
  EXPECT_EQ(sdk::Setting("adUnitId"), "");
  Ship(R"({"adUnitId": "0123456789abcdef", "adDuration": 7})");
  EXPECT_EQ(sdk::Setting("adUnitId"), "0123456789abcdef");
  EXPECT_EQ(sdk::Setting("adDuration"), "") << "only strings count";
  engine::Application::SetSetting("adUnitId", "fedcba9876543210");
  EXPECT_EQ(sdk::Setting("adUnitId"), "fedcba9876543210");
}

TEST_F(SettingTest, SecondsAreCheckedAndFallBackWhenUnset) {
  EXPECT_EQ(sdk::SecondsSetting("adDuration", 5), 5);
  const std::pair<const char*, double> good[] = {{"2.5", 2.5}, {"0", 0}};
  for (const auto& [text, seconds] : good) {
    engine::Application::SetSetting("adDuration", text);
    EXPECT_EQ(sdk::SecondsSetting("adDuration", 5), seconds) << text;
  }
  // An unset value falls back, but a bad one throws. Trailing text as in "3s" is refused, and so
  // is "nan", although number parsers commonly accept it.
  for (const char* bad : {"-1", "soon", "3s", "nan"}) {
    engine::Application::SetSetting("adDuration", bad);
    EXPECT_THROW(sdk::SecondsSetting("adDuration", 5), std::invalid_argument) << bad;
  }
}

TEST_F(SettingTest, ADamagedDefaultsFileIsReportedWithoutItsText) {
  Ship(R"({"activationSecret": "abcd", broken)");
  const testsupport::LogCapture capture;
  EXPECT_EQ(sdk::Setting("activationSecret"), "");
  const auto log = capture.Lines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("platform.json is not valid JSON"), std::string::npos) << log[0];
  // Parse errors of nlohmann::json quote the text last read, so passing one on to the log could
  // reveal the secret.
  EXPECT_EQ(log[0].find("abcd"), std::string::npos) << log[0];
}

}  // namespace
