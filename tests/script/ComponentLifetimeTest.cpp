// Scripts holding component singletons and handles while their scene objects are destroyed:
// the objects are freed at the end of their frame, and nothing the scripts can reach may
// still point at them (run under the address sanitizer to see a use after free).

#include <string>

#include "assets/AssetBindings.h"
#include "assets/AssetManager.h"
#include "assets/UtilsBindings.h"
#include "common/CommonBindings.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

namespace {

class ComponentLifetimeTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    BindEngine(lua);
    BindCommon(lua);
    BindAssets(lua);
    BindUtils(lua);
  }
  void TearDown() override {
    engine::World::Get().Reset();
    LuaTest::TearDown();
  }

  engine::Player player{engine::Player::Settings{}};
};

TEST_F(ComponentLifetimeTest, ASingletonComponentReadsAsNothingOnceDestroyed) {
  struct Case {
    const char* how;
    void (*destroy)(engine::SceneObject&);
  };
  const Case cases[] = {
      {"object", [](engine::SceneObject& o) { engine::SceneObject::Destroy(&o); }},
      {"object at once", [](engine::SceneObject& o) { engine::SceneObject::DestroyImmediate(&o); }},
      {"component",
       [](engine::SceneObject& o) { engine::SceneObject::DestroyComponent(o.GetComponent<AssetManager>()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    auto object = engine::SceneObject::Create("assets");
    object->AddComponent<AssetManager>();
    lua.Run("manager = CS.AssetManager.Instance; object = manager.object; assert(manager and object)",
            "test");
    c.destroy(*object);
    object.reset();
    player.Step();
    player.Step();
    EXPECT_EQ(AssetManager::Instance(), nullptr);
    EXPECT_TRUE(Eval<bool>("CS.AssetManager.Instance == nil"));
    EXPECT_EQ(ErrorOf("return CS.Utils.GetSprite('UI_Common', 'icon')"),
              "test:1: GetSprite needs an AssetManager in the scene");
    EXPECT_EQ(ErrorOf("return manager.clearCacheDuration"),
              "test:1: attempt to use a destroyed AssetManager");
    EXPECT_EQ(ErrorOf("manager:ClearCache()"), "test:1: attempt to use a destroyed AssetManager");
    Run("manager = nil; object = nil");
    lua.Collect();
  }
}

// Between the destruction and the end of the frame the engine still holds the object, but for
// the scripts it is gone already.
TEST_F(ComponentLifetimeTest, HandlesDieWithTheDestructionNotAtTheEndOfTheFrame) {
  auto object = engine::SceneObject::Create("assets");
  object->AddComponent<AssetManager>();
  lua.Run("manager = CS.AssetManager.Instance; object = manager.object; transform = object.transform",
          "test");
  engine::SceneObject::DestroyImmediate(object.get());
  EXPECT_TRUE(Eval<bool>("CS.AssetManager.Instance == nil"));
  EXPECT_EQ(ErrorOf("return manager.loadMode"), "test:1: attempt to use a destroyed AssetManager");
  EXPECT_EQ(ErrorOf("return object.name"), "test:1: attempt to use a destroyed Engine.SceneObject");
  EXPECT_EQ(ErrorOf("return transform.position"), "test:1: attempt to use a destroyed Engine.Transform");
  EXPECT_EQ(Eval<std::string>("tostring(manager)"), "AssetManager (destroyed)");
}

}  // namespace
