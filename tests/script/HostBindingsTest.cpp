// The engine's value types as scripts make and read them.

#include <string>

#include "engine/Player.h"
#include "engine/World.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

namespace {

// Checks how the engine's vector type crosses between C++ and scripts. Each test runs chunks in
// the inherited state `lua`, after SetUp has emptied the world and bound the engine, and compares
// text that the script side has formatted from the components.
class HostBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    engine::World::Get().Reset();
    BindEngine(lua);
  }
  void TearDown() override {
    engine::World::Get().Reset();
    LuaTest::TearDown();
  }

  engine::Player player{engine::Player::Settings{}};
};

TEST_F(HostBindingsTest, Vector3IsMadeFromItsComponentsOrAsZero) {
  EXPECT_EQ(Run<std::string>("local v = CS.Engine.Vector3(1, 2.5, -3)\n"
                             "return string.format('%g %g %g', v.x, v.y, v.z)"),
            "1 2.5 -3");
  EXPECT_EQ(Run<std::string>("local v = CS.Engine.Vector3()\n"
                             "return string.format('%g %g %g', v.x, v.y, v.z)"),
            "0 0 0");
}

TEST_F(HostBindingsTest, APositionIsSetFromAMadeVector3) {
  // object is a global on purpose: the next Run is a separate chunk, and a local would be gone by
  // then.
  Run("object = CS.Engine.SceneObject.Create('probe')\n"
      "object.transform.position = CS.Engine.Vector3(4, 5, 6)");
  EXPECT_EQ(Run<std::string>("local p = object.transform.position\n"
                             "return string.format('%g %g %g', p.x, p.y, p.z)"),
            "4 5 6");
}

}  // namespace
