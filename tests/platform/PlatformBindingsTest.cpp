// The platform classes as the scripts see them: the instances and their end, the ad receiver and fields,
// reminder patterns from Lua tables with errors raised in the script, and the save fields.

#include "platform/PlatformBindings.h"

#include "PlatformTestSupport.h"
#include "base/BaseBindings.h"
#include "platform/AdNativePlugins.h"
#include "platform/GooglePlayGameServicePlugins.h"
#include "platform/GooglePlaySDK.h"
#include "script/engine/EngineBindings.h"
#include "sdk/DesktopNotifications.h"
#include "sdk/DesktopRewardedAds.h"
#include "support/LuaTest.h"

using namespace platformtest;

namespace {

class PlatformBindingsTest : public testsupport::LuaFixture<PlatformTest> {
 protected:
  void SetUp() override {
    // Has to come first: it resets the services, which would drop the ads and notices set below,
    // and it makes the persistent folder that n.jsonl goes into.
    PlatformTest::SetUp();
    BindPlatform(lua);
    BindBase(lua);
    BindEngine(lua);
    sdk::Services::SetAds(std::make_shared<sdk::DesktopRewardedAds>(std::vector<bool>{true}, 1));
    notices = std::make_shared<sdk::DesktopNotifications>(
        std::make_shared<sdk::JsonLines>((dir / "persistent" / "n.jsonl").string()),
        &sdk::DesktopNotifications::SystemClock);
    sdk::Services::SetNotices(notices);
  }
  // Kept beside the copy given to the services, so that tests can count pending reminders without
  // going through the script.
  std::shared_ptr<sdk::DesktopNotifications> notices;
  std::shared_ptr<engine::SceneObject> object = engine::SceneObject::Create("Platform");
};

TEST_F(PlatformBindingsTest, InstancesAreReachableFromWakeUntilDestroyed) {
  // With no component added, Instance is nil in Lua rather than an error, so scripts can test for
  // it.
  EXPECT_TRUE(Eval<bool>("CS.AdNativePlugins.Instance == nil and CS.GooglePlaySDK.Instance == nil"));
  object->AddComponent<AdNativePlugins>();
  object->AddComponent<GooglePlayGameServicePlugins>();
  object->AddComponent<GooglePlaySDK>();
  EXPECT_TRUE(
      Eval<bool>("CS.AdNativePlugins.Instance ~= nil and CS.GooglePlaySDK.Instance ~= nil and "
                 "CS.GooglePlayGameServicePlugins.Instance ~= nil"));
  // No frame is stepped between this and the check, so the instances have to be gone by the time
  // the call returns. The shared pointer still keeps the C++ object itself alive.
  engine::SceneObject::DestroyImmediate(object.get());
  EXPECT_TRUE(
      Eval<bool>("CS.AdNativePlugins.Instance == nil and CS.GooglePlaySDK.Instance == nil and "
                 "CS.GooglePlayGameServicePlugins.Instance == nil"));
}

TEST_F(PlatformBindingsTest, TheAdReceiverAndAvailabilityFromLua) {
  object->AddComponent<AdNativePlugins>();
  Run(R"(heard = {}
    ads = CS.AdNativePlugins.Instance
    ads:AddEventListener(function(m) heard[#heard + 1] = m end))");
  Step();
  // Messages have the form name|value, with the boolean spelled False or True. The order counts:
  // the listener hears False first and True after it, both by the end of a single frame.
  EXPECT_EQ(Eval<std::string>("table.concat(heard, ' ')"), "ADAvailability|False ADAvailability|True");
  EXPECT_TRUE(Eval<bool>("ads.isAdAvailability"));
  Run("ads.isAdAvailability = false");
  // Read from C++ to show that the Lua assignment reached the component's own field and not a copy
  // in the script.
  EXPECT_FALSE(AdNativePlugins::Instance()->isAdAvailability);
  Run("ads:LogAdjustEvent(1.25, 'EUR', 'tok'); ads:LogEvent('stage', 'x', '2'); ads:LogBaseEventLevelUp(5)");
  // A string where the level number belongs must raise an error in the script; the accepted calls
  // above pass if they raise none.
  EXPECT_NE(ErrorOf("ads:LogBaseEventLevelUp('high')"), "");
}

// The upload routine comes back unstarted: StartRoutine runs it once, and only once.
TEST_F(PlatformBindingsTest, TheUploadRoutineRunsWhenStartedAndOnlyOnce) {
  StartServer();
  object->AddComponent<AdNativePlugins>();
  // The routine is held in a Lua global, so the same object can be handed to StartRoutine twice by
  // later scripts.
  Run("ads = CS.AdNativePlugins.Instance; upload = ads:OnUpLoadEvent('level_9')");
  Steps(3);
  EXPECT_TRUE(server->Records().empty()) << "not started yet";
  Run("ads:StartRoutine(upload)");
  // Each step waits for the posts in flight, so the record count below does not depend on the
  // machine's speed.
  Steps(3);
  ASSERT_EQ(server->Records().size(), 1u);
  EXPECT_NE(server->Records()[0].body.find("\"event_name\":\"level_9\""), std::string::npos);
  EXPECT_NE(ErrorOf("ads:StartRoutine(upload)").find("this routine has already been started"),
            std::string::npos);
  // The second start has raised its error; these frames give a wrongly repeated upload time to
  // arrive, and the count must stay at 1.
  Steps(3);
  EXPECT_EQ(server->Records().size(), 1u);
}

TEST_F(PlatformBindingsTest, RemindersTakeLuaTablesAndBadPatternsRaiseInTheScript) {
  object->AddComponent<GooglePlaySDK>();
  // The five numbers stand for year, month, day, hour and minute, in that order, so this pattern
  // gives hour 20 and minute 30 and holds -1 in the three date places.
  Run("sdk = CS.GooglePlaySDK.Instance; sdk:ResetNotifications(); sdk:ResetANotification(1, 'T', 'C', "
      "{-1, -1, -1, 20, 30})");
  EXPECT_EQ(notices->PendingCount(), 1u);
  Run("sdk:ResetANotification(4, 'T', 'C', CS.Base.IntList({-1, -1, -1, -1, 15}))");
  EXPECT_EQ(notices->PendingCount(), 2u) << "a list of integers as the base type";
  // Only four numbers: the length is checked, and the message lists the five parts the script has
  // to give.
  EXPECT_NE(ErrorOf("sdk:ResetANotification(2, 'T', 'C', {-1, -1, 20, 30})")
                .find("year, month, day, hour and minute"),
            std::string::npos);
  // Five numbers, so the length passes, but 30 February does not exist and the date itself is
  // refused.
  EXPECT_NE(ErrorOf("sdk:ResetANotification(3, 'T', 'C', {2030, 2, 30, 9, 0})")
                .find("not a valid notification time"),
            std::string::npos);
  Run("sdk:CancelAll()");
  EXPECT_EQ(notices->PendingCount(), 0u);
}

TEST_F(PlatformBindingsTest, SaveFieldsAreReadAndWritten) {
  object->AddComponent<GooglePlayGameServicePlugins>();
  Run("g = CS.GooglePlayGameServicePlugins.Instance; g.mSavedGameFilename = 'slot9'");
  // Set in Lua and read through the C++ instance, so both sides share one field.
  EXPECT_EQ(GooglePlayGameServicePlugins::Instance()->mSavedGameFilename, "slot9");
  EXPECT_TRUE(Eval<bool>("g.hasData == false and g.mUserName == ''"));
}

}  // namespace
