// The asset manager: loads by mode, callbacks, the late atlas handler, and the timed cache with
// its log lines and sweep schedule.

#include "assets/AssetManager.h"

#include <gtest/gtest.h>

#include "assets/AssetBundleLoader.h"
#include "engine/ContentBundle.h"

#include "AssetsTestSupport.h"
#include "common/CommonConfigs.h"
#include "engine/Instantiate.h"
#include "engine/SpriteAtlases.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/GlContext.h"
#include "engine/render/RenderSystem.h"
#include "ui/Image.h"
#include "ui/ToolkitComponents.h"

using assettest::Fixture;

namespace {

// Exercises the asset manager under a clock driven by frames of fixed length. Each test picks a
// mode and two cache times with initMode, then loads packed fixture bundles or pushes cache
// entries, and steps an engine::Player until a callback, a sweep or a log line shows the result.
// Loads go through abLoader, which initMode replaces, while cache entries age with engine time.
// The world, open bundles, atlases and CommonConfigs are shared by the whole process, so the
// fixture resets them around each test.
class AssetManagerTest : public ::testing::Test {
 protected:
  // The world is emptied before the new manager is created, so that a manager left by an earlier
  // test cannot stand beside it. The log member is built before this body runs, so the log
  // switches are already on here.
  AssetManagerTest() {
    Fixture();
    engine::World::Get().Reset();
    engine::SpriteAtlases::UnloadUnused();
    ui::RegisterToolkitComponents();
    manager = engine::SceneObject::Create("AssetManager")->AddComponent<AssetManager>();
  }
  // Scene objects go first, while the bundles behind them are still open; atlases follow once the
  // scene that showed their sprites is gone. The local switch is a process-wide static and would
  // otherwise carry over into the next test.
  ~AssetManagerTest() override {
    engine::World::Get().Reset();
    engine::ContentBundle::CloseAll(true);
    engine::SpriteAtlases::UnloadUnused();
    CommonConfigs::isUseLocal = false;
  }
  // A player whose frames last `seconds`.
  static engine::Player::Settings Frames(double seconds) { return {1 / seconds, false}; }

  // Members outlive the destructor body, so lines logged while the world is reset above are still
  // captured.
  assettest::LogCapture log;
  // Belongs to its scene object, not to the fixture, so it must not be used after a test destroys
  // that object.
  AssetManager* manager;
};

TEST_F(AssetManagerTest, TheComponentIsTheInstanceAndLoadsNeedInitMode) {
  EXPECT_EQ(AssetManager::Instance(), manager);
  // Without initMode a load throws instead of returning null; null is the answer of Editor mode,
  // tested further down.
  EXPECT_THROW(manager->LoadAssetGameObject("a.prefabab"), std::runtime_error);
  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  EXPECT_EQ(manager->loadMode, AssetLoadMode::AssetBundler);
  EXPECT_EQ(manager->clearCacheDuration, 5);
  EXPECT_EQ(manager->cacheDataResidentTime, 7);
  // This copy keeps the first loader alive, so the second cannot be allocated at the same address
  // and the inequality below really shows a replacement.
  auto bundles = manager->abLoader;
  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  EXPECT_NE(manager->abLoader, bundles);  // replaced; the manifest stays the process's
  ASSERT_NE(manager->LoadAssetGameObject("a.prefabab"), nullptr);
  EXPECT_EQ(manager->LoadAssetGameObject("a.prefabab")->ObjectName(), "A");
}

// The fixture effect emits one burst of 12 particles at time 0 with no continuous emission, so a
// single frame gives exactly 12. With speed 0 and a point shape they all stay at the origin, in
// front of the camera at z = -5.
TEST_F(AssetManagerTest, AnEffectTemplateLoadsAndItsParticlesShow) {
  engine::RegisterParticleComponents();
  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  auto prefab = manager->LoadAssetGameObject("spark.prefabab");
  ASSERT_NE(prefab, nullptr);
  auto spark = engine::Instantiate(*prefab);
  auto* system = spark->GetComponent<engine::ParticleSystem>();
  ASSERT_NE(system, nullptr);
  engine::Player player(Frames(1.0 / 60));
  player.Step();
  EXPECT_EQ(system->ParticleCount(), 12);
  // The particle count is checked before this point, so a machine without GL still tests loading
  // and emission and skips only the picture.
  if (!engine::GlContext::Acquire()) GTEST_SKIP() << "no GL on this machine";
  auto target = std::make_shared<engine::RenderTexture>(16, 16, 16, engine::TextureFormat::RGBA32);
  auto* camera = engine::SceneObject::Create("camera")->AddComponent<engine::Camera>();
  camera->transform().SetPosition({0, 0, -5});
  camera->targetTexture = target;
  camera->backgroundColor = {0, 0, 1, 1};
  camera->Render();
  engine::Texture2D image("read", 16, 16);
  // ReadPixels reads from the active target, so the target is set just for the read and cleared
  // before the render system is reset.
  engine::RenderTexture::SetActive(target.get());
  image.ReadPixels({0, 0, 16, 16}, 0, 0);
  engine::RenderTexture::SetActive(nullptr);
  engine::RenderSystem::Reset();
  // The background has no red at all, so the red channel alone tells a white particle at the
  // centre from bare background in the corner.
  EXPECT_GT(image.GetPixel(8, 8).r, 0.9f);  // white particles over the blue
  EXPECT_LT(image.GetPixel(0, 0).r, 0.1f);
}

TEST_F(AssetManagerTest, AsynchronousLoadsRunOnTheManagerAndDeliverTheirType) {
  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  engine::Player player(Frames(1.0 / 60));
  std::shared_ptr<engine::Template> prefab;
  std::shared_ptr<engine::Texture2D> texture;
  int calls = 0;
  // The callbacks write to locals by reference, so the test has to wait for both before it leaves
  // this scope.
  manager->LoadAssetGameObjectAsync("a.prefabab", [&](std::shared_ptr<engine::Template> t) {
    prefab = std::move(t);
    ++calls;
  });
  manager->LoadAssetTexture2DAsync("plain.textureab", [&](std::shared_ptr<engine::Texture2D> t) {
    texture = std::move(t);
    ++calls;
  });
  // Replacing the loaders meanwhile does not disturb the loads in flight.
  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  // Two separate loads raise the same counter, and their order does not matter; only the sum is
  // awaited.
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return calls == 2; }));
  ASSERT_NE(prefab, nullptr);
  EXPECT_EQ(prefab->ObjectName(), "A");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 5);

  // The asset type is fixed by the operation: a template bundle gives no texture.
  bool called = false;
  // A wrong type is reported through the callback with null, not by an exception, so the caller
  // still learns that the load has ended.
  manager->LoadAssetTexture2DAsync("a.prefabab", [&](std::shared_ptr<engine::Texture2D> t) {
    called = true;
    EXPECT_EQ(t, nullptr);
  });
  ASSERT_TRUE(assettest::StepUntil(player, [&] { return called; }));
  EXPECT_THROW(manager->LoadAssetGameObjectAsync("a.prefabab", nullptr), std::invalid_argument);
  // Loads run on the manager: they end with its object.
  int before = calls;
  manager->LoadAssetGameObjectAsync("b.prefabab", [&](std::shared_ptr<engine::Template>) { ++calls; });
  // This comes last because the manager pointer is dead afterwards. The 200 frames give a load
  // that survived time to raise the counter, which must stay at 2.
  engine::SceneObject::Destroy(&manager->Object());
  for (int i = 0; i < 200; ++i) player.Step();
  EXPECT_EQ(calls, before);
}

// Contrasts two ways of giving nothing: Editor mode calls the callback at once with null, while an
// unknown mode never calls it, so code that waits for the callback would wait forever.
TEST_F(AssetManagerTest, EditorModeAndUnknownModesGiveNothing) {
  manager->initMode(AssetLoadMode::Editor, 5, 7);
  engine::Player player(Frames(1.0 / 60));
  EXPECT_EQ(manager->LoadAssetGameObject("a.prefabab"), nullptr);
  bool called = false;
  manager->LoadAssetGameObjectAsync("a.prefabab", [&](std::shared_ptr<engine::Template> t) {
    called = true;
    EXPECT_EQ(t, nullptr);
  });
  EXPECT_TRUE(called);  // at once, inside the call
  manager->UnloadAsset("a.prefabab");

  // Written straight into the field because initMode is not what is tested here; the mode is
  // looked up on each load, so the change takes effect at once.
  manager->loadMode = static_cast<AssetLoadMode>(7);
  EXPECT_EQ(manager->LoadAssetGameObject("a.prefabab"), nullptr);
  called = false;
  manager->LoadAssetGameObjectAsync("a.prefabab", [&](std::shared_ptr<engine::Template>) { called = true; });
  for (int i = 0; i < 10; ++i) player.Step();
  EXPECT_FALSE(called);
}

TEST_F(AssetManagerTest, TheLateAtlasRequestLoadsTheAtlasByItsBundleName) {
  // Makes a copy of the template and returns the sprite its Badge child ended up with, which is
  // where the atlas request shows its result.
  auto sprite = [&](const std::shared_ptr<engine::Template>& t) {
    auto copy = engine::Instantiate(*t);
    return copy->transform().Find("Badge")->Object().GetComponent<ui::Image>()->sprite;
  };
  // Before initMode the handler hands the engine nothing.
  engine::Template badge("badge", nlohmann::json::parse(R"({"name": "Badge", "children": [{"name": "Badge",
      "components": [{"type": "Image", "fields": {"atlas": "ui_common_sa", "sprite": "icon"}}]}]})"));
  EXPECT_EQ(engine::Instantiate(badge)->transform().GetChild(0).Object().GetComponent<ui::Image>()->sprite,
            nullptr);

  manager->initMode(AssetLoadMode::AssetBundler, 5, 7);
  for (bool local : {false, true}) {
    SCOPED_TRACE(local);
    CommonConfigs::isUseLocal = local;
    // Unused atlases are dropped before each pass, so that a pass does not simply live off what an
    // earlier one loaded.
    engine::SpriteAtlases::UnloadUnused();
    auto train = manager->LoadAssetGameObject("train.prefabab");
    ASSERT_NE(train, nullptr);
    auto icon = sprite(train);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->Name(), "icon");
    // The icon is only 4 wide; 8 is the width of the whole sheet, so the sprite refers to the
    // shared atlas image and not to a cut-out copy.
    EXPECT_EQ(icon->Texture()->Width(), 8);
    EXPECT_NE(engine::SpriteAtlases::Find("ui_common_sa"), nullptr);
    // After the load the loader's dictionary holds no bundle entry, neither for the template nor
    // for the atlas it pulled in.
    EXPECT_TRUE(std::dynamic_pointer_cast<AssetBundleLoader>(manager->abLoader)->assetBundleDict.empty());
  }
}

TEST_F(AssetManagerTest, PushingKeepsTheFirstObjectRenewsItsTimeAndLogsEveryPush) {
  manager->initMode(AssetLoadMode::AssetBundler, -1, 30);
  engine::Player player(Frames(1));
  auto first = manager->LoadAssetGameObject("a.prefabab");
  auto second = manager->LoadAssetGameObject("b.prefabab");
  player.Step();
  manager->PushCache("ui/a", first);
  player.Step();
  // The name is already taken, so the second object is ignored but the start time moves from
  // second 1 to second 2. Callers cannot replace a cached object by pushing again.
  manager->PushCache("ui/a", second);
  auto entry = manager->QueryCache("ui/a");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->cacheObj, first);
  EXPECT_EQ(entry->cacheName, "ui/a");
  EXPECT_EQ(entry->startTick, 2);
  EXPECT_EQ(log.Count("[AssetManager]加入缓存：ui/a"), 2u);
  EXPECT_EQ(manager->QueryCache("ui/b"), nullptr);
  // A negative interval never sweeps: the entry stays until cleared, without a log line.
  for (int i = 0; i < 100; ++i) player.Step();
  EXPECT_NE(manager->QueryCache("ui/a"), nullptr);
  manager->ClearCache();
  EXPECT_EQ(manager->QueryCache("ui/a"), nullptr);
  EXPECT_EQ(log.Count("[AssetManager]过期清理："), 0u);
}

// Frames of 4 seconds against an interval of 10 make the sweep times uneven. An entry may stay 1
// second, yet it goes only when a sweep comes round.
TEST_F(AssetManagerTest, SweepsCarryTheRemainderOfTheInterval) {
  manager->initMode(AssetLoadMode::AssetBundler, 10, 1);
  auto asset = manager->LoadAssetGameObject("a.prefabab");
  engine::Player player(Frames(4));
  std::vector<float> carried;
  player.Step();  // second 4
  manager->PushCache("early", asset);
  carried.push_back(manager->cacheTimeTemp);
  player.Step();  // 8: no sweep yet, although the entry has run out
  carried.push_back(manager->cacheTimeTemp);
  // QueryCache does not check the age: the entry ran out after second 5 and is still returned at
  // second 8.
  EXPECT_NE(manager->QueryCache("early"), nullptr);
  player.Step();  // 12: sweep, 2 carried over
  carried.push_back(manager->cacheTimeTemp);
  EXPECT_EQ(manager->QueryCache("early"), nullptr);
  manager->PushCache("late", asset);
  player.Step();  // 16
  carried.push_back(manager->cacheTimeTemp);
  EXPECT_NE(manager->QueryCache("late"), nullptr);
  player.Step();  // 20: sweep
  carried.push_back(manager->cacheTimeTemp);
  EXPECT_EQ(manager->QueryCache("late"), nullptr);
  // The counter runs 4, 8, then 12 - 10 = 2, then 6, then 10 - 10 = 0, so reaching the interval
  // exactly is enough to sweep. If the remainder were dropped, second 20 would stand at 8 and
  // "late" would still be there.
  EXPECT_EQ(carried, (std::vector<float>{4, 8, 2, 6, 0}));
  EXPECT_EQ(log.Lines(engine::LogLevel::Info).back(), "[AssetManager]过期清理：late");
}

TEST_F(AssetManagerTest, AnEntryPushedAtSecond100ForThirtySecondsGoesAtTheFirstSweepAfter130) {
  // An interval of 0 sweeps on every frame, so the resident time alone decides when the entry
  // goes.
  manager->initMode(AssetLoadMode::AssetBundler, 0, 30);
  auto asset = manager->LoadAssetGameObject("a.prefabab");
  engine::Player player(Frames(1));
  while (engine::Time::realtimeSinceStartup < 100) player.Step();
  manager->PushCache("train", asset);
  // The last pass checks second 130, where the age is exactly 30 and the entry must still be
  // there. Only an age above the limit expires, at 131 - 100 = 31, unlike the sweep interval,
  // which counts as reached when equal.
  while (engine::Time::realtimeSinceStartup < 130) {
    player.Step();
    ASSERT_NE(manager->QueryCache("train"), nullptr) << engine::Time::realtimeSinceStartup;
  }
  player.Step();  // 131
  EXPECT_EQ(manager->QueryCache("train"), nullptr);
  EXPECT_EQ(log.Count("[AssetManager]过期清理：train"), 1u);
  // Only the cache's hold went.
  EXPECT_FALSE(asset->IsDestroyed());
}

}  // namespace
