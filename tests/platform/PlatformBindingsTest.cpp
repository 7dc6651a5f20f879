// The platform classes as the scripts see them: the instances and their end, the ad receiver and fields,
// reminder patterns from Lua tables with errors raised in the script, and the save fields.

#include "platform/PlatformBindings.h"

#include "PlatformTestSupport.h"
#include "luabind/Error.h"
#include "luabind/State.h"
#include "platform/AdNativePlugins.h"
#include "platform/GooglePlayGameServicePlugins.h"
#include "platform/GooglePlaySDK.h"
#include "sdk/DesktopNotifications.h"
#include "sdk/DesktopRewardedAds.h"

using namespace platformtest;

namespace {

class PlatformBindingsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    BindPlatform(lua);
    sdk::Services::SetAds(std::make_shared<sdk::DesktopRewardedAds>(std::vector<bool>{true}, 1));
    notices = std::make_shared<sdk::DesktopNotifications>(
        std::make_shared<sdk::JsonLines>((dir / "persistent" / "n.jsonl").string()),
        &sdk::DesktopNotifications::SystemClock);
    sdk::Services::SetNotices(notices);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(lua.L()), 0) << "test left values on the Lua stack";
    PlatformTest::TearDown();
  }
  template <class R>
  R Eval(const std::string& expression) {
    return lua.Run<R>("return " + expression, "test");
  }
  std::string ErrorOf(const std::string& code) {
    try {
      lua.Run(code, "test");
    } catch (const luabind::Error& e) {
      return e.what();
    }
    return "";
  }

  luabind::State lua;
  std::shared_ptr<sdk::DesktopNotifications> notices;
  std::shared_ptr<engine::SceneObject> object = engine::SceneObject::Create("Platform");
};

TEST_F(PlatformBindingsTest, InstancesAreReachableFromWakeUntilDestroyed) {
  EXPECT_TRUE(Eval<bool>("CS.AdNativePlugins.Instance == nil and CS.GooglePlaySDK.Instance == nil"));
  object->AddComponent<AdNativePlugins>();
  object->AddComponent<GooglePlayGameServicePlugins>();
  object->AddComponent<GooglePlaySDK>();
  EXPECT_TRUE(
      Eval<bool>("CS.AdNativePlugins.Instance ~= nil and CS.GooglePlaySDK.Instance ~= nil and "
                 "CS.GooglePlayGameServicePlugins.Instance ~= nil"));
  engine::SceneObject::DestroyImmediate(object.get());
  EXPECT_TRUE(
      Eval<bool>("CS.AdNativePlugins.Instance == nil and CS.GooglePlaySDK.Instance == nil and "
                 "CS.GooglePlayGameServicePlugins.Instance == nil"));
}

TEST_F(PlatformBindingsTest, TheAdReceiverAndAvailabilityFromLua) {
  object->AddComponent<AdNativePlugins>();
  lua.Run(R"(heard = {}
    ads = CS.AdNativePlugins.Instance
    ads:AddEventListener(function(m) heard[#heard + 1] = m end))",
          "test");
  Step();
  EXPECT_EQ(Eval<std::string>("table.concat(heard, ' ')"), "ADAvailability|False ADAvailability|True");
  EXPECT_TRUE(Eval<bool>("ads.isAdAvailability"));
  lua.Run("ads.isAdAvailability = false", "test");
  EXPECT_FALSE(AdNativePlugins::Instance()->isAdAvailability);
  lua.Run(
      "ads:LogAdjustEvent(1.25, 'EUR', 'tok'); ads:LogEvent('stage', 'x', '2'); ads:LogBaseEventLevelUp(5)",
      "test");
  EXPECT_NE(ErrorOf("ads:LogBaseEventLevelUp('high')"), "");
}

TEST_F(PlatformBindingsTest, RemindersTakeLuaTablesAndBadPatternsRaiseInTheScript) {
  object->AddComponent<GooglePlaySDK>();
  lua.Run(
      "sdk = CS.GooglePlaySDK.Instance; sdk:ResetNotifications(); sdk:ResetANotification(1, 'T', 'C', "
      "{-1, -1, -1, 20, 30})",
      "test");
  EXPECT_EQ(notices->PendingCount(), 1u);
  EXPECT_NE(ErrorOf("sdk:ResetANotification(2, 'T', 'C', {-1, -1, 20, 30})")
                .find("year, month, day, hour and minute"),
            std::string::npos);
  EXPECT_NE(ErrorOf("sdk:ResetANotification(3, 'T', 'C', {2030, 2, 30, 9, 0})")
                .find("not a valid notification time"),
            std::string::npos);
  lua.Run("sdk:CancelAll()", "test");
  EXPECT_EQ(notices->PendingCount(), 0u);
}

TEST_F(PlatformBindingsTest, SaveFieldsAreReadAndWritten) {
  object->AddComponent<GooglePlayGameServicePlugins>();
  lua.Run("g = CS.GooglePlayGameServicePlugins.Instance; g.mSavedGameFilename = 'slot9'", "test");
  EXPECT_EQ(GooglePlayGameServicePlugins::Instance()->mSavedGameFilename, "slot9");
  EXPECT_TRUE(Eval<bool>("g.hasData == false and g.mUserName == ''"));
}

}  // namespace
