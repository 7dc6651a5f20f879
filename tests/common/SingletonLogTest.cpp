// Single instances, the log switches and the build settings' paths.

#include <gtest/gtest.h>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "common/Singleton.h"
#include "engine/Application.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/LogCapture.h"

namespace {

struct Counted : Singleton<Counted> {
  static inline int constructed = 0;
  Counted() { ++constructed; }
};

// Never requested: nothing creates it ahead of a request.
struct NeverRequested : Singleton<NeverRequested> {
  static inline int constructed = 0;
  NeverRequested() { ++constructed; }
};

// The instance lives for the whole process, so the case holds whether or not an earlier run
// of it (gtest_repeat) already made it.
TEST(SingletonTest, CreatedOnceOnFirstRequest) {
  EXPECT_EQ(NeverRequested::constructed, 0);
  Counted* first = Counted::Instance();
  EXPECT_EQ(Counted::constructed, 1);
  EXPECT_EQ(Counted::Instance(), first);
  EXPECT_EQ(Counted::constructed, 1);
}

struct Manager : SingletonMono<Manager> {};

TEST(SingletonMonoTest, InstanceIsTheLastComponentThatWoke) {
  engine::World::Get().Reset();
  EXPECT_EQ(Manager::Instance(), nullptr);
  auto object = engine::SceneObject::Create("managers");
  Manager* first = object->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), first);
  Manager* second = object->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), second);
  engine::World::Get().Reset();
}

// A destroyed component is no instance: not in the frame it was destroyed (still allocated)
// nor after it is freed, and a component that wakes later takes its place.
TEST(SingletonMonoTest, InstanceIsNothingOnceItsComponentIsDestroyed) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  auto object = engine::SceneObject::Create("managers");
  Manager* first = object->AddComponent<Manager>();
  ASSERT_EQ(Manager::Instance(), first);
  engine::SceneObject::Destroy(object.get());
  object.reset();
  player.Step();
  EXPECT_EQ(Manager::Instance(), nullptr);
  player.Step();
  EXPECT_EQ(Manager::Instance(), nullptr);

  auto other = engine::SceneObject::Create("other managers");
  Manager* next = other->AddComponent<Manager>();
  EXPECT_EQ(Manager::Instance(), next);
  engine::SceneObject::DestroyComponent(next);
  player.Step();
  EXPECT_EQ(Manager::Instance(), nullptr);
  engine::World::Get().Reset();
}

struct Probe {
  static inline int formatted = 0;
  friend std::ostream& operator<<(std::ostream& out, const Probe&) {
    ++formatted;
    return out << "probe";
  }
};

TEST(LogTest, SwitchesGateOutputAndFormatting) {
  Probe::formatted = 0;
  const testsupport::LogCapture log;
  GM::Log::e(Probe{});
  GM::Log::i(Probe{});
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(Probe::formatted, 0);

  GM::Log::isLogError = true;
  GM::Log::isLogInfo = true;
  GM::Log::e(Probe{});
  GM::Log::d("debug is still off");
  GM::Log::i(42);
  GM::Log::isLogWarning = GM::Log::isLogDebug = true;
  GM::Log::w("w");
  GM::Log::d("d");
  GM::Log::isLogError = GM::Log::isLogInfo = GM::Log::isLogWarning = GM::Log::isLogDebug = false;

  using L = engine::LogLevel;
  EXPECT_EQ(log.Entries(), (std::vector<testsupport::LogCapture::Entry>{
                               {L::Error, "probe"}, {L::Info, "42"}, {L::Warning, "w"}, {L::Info, "d"}}));
}

TEST(CommonConfigsTest, PathsComeFromTheFolderRootsOnFirstUse) {
  engine::Application::SetFolders({"/pkg", "/persist", "/app"});
  // Setting the platform name is itself a first use of the settings: the paths are those of
  // the platform the settings start with, before and after the change alike.
  CommonConfigs::platformName = "iOS";
  EXPECT_EQ(CommonConfigs::gameResPath(), "/app/Res");
  EXPECT_EQ(CommonConfigs::StreamingAssetABRootPath(), "/pkg/Android");
  CommonConfigs::platformName = "Other";
  EXPECT_EQ(CommonConfigs::StreamingAssetABRootPath(), "/pkg/Android");
  EXPECT_EQ(CommonConfigs::StreamingAssetManifestPath(), "/pkg/Android/Android");
  EXPECT_EQ(CommonConfigs::gameDataAssetABRootPath(), "/persist/Android");
  EXPECT_EQ(CommonConfigs::gameDataAssetManifestPath(), "/persist/Android/Android");
  EXPECT_EQ(CommonConfigs::gameDataDirectory(), "/persist/StreamingAssets");
  EXPECT_EQ(CommonConfigs::gameDataFilePath(), "/persist/StreamingAssets/db_train.json");
  CommonConfigs::platformName = "Android";
  EXPECT_EQ(CommonConfigs::gameVersionCode, 21);
  EXPECT_TRUE(CommonConfigs::isABEncrypt);
  EXPECT_FALSE(CommonConfigs::isUseLocal);
  EXPECT_EQ(CommonConfigs::loadAssetMode, AssetLoadMode::AssetBundler);
}

}  // namespace
