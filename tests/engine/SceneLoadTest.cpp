// Scene files and background loading with the switch held back.

#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/Player.h"
#include "engine/Scene.h"
#include "support/LogCapture.h"

using namespace engine;
using enginetest::journal;

namespace {

class SceneLoadTest : public ::testing::Test {
 protected:
  SceneLoadTest() { Scenes::SetFolder(VELMORA_TEST_DATA "/scenes"); }
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
};

TEST_F(SceneLoadTest, LoadBuildsTheWholeTreeBeforeWaking) {
  Scenes::Load("two");
  // The inactive object does not wake; the active ones wake parent first.
  EXPECT_EQ(journal(), (std::vector<std::string>{"first:wake", "inner:wake"}));
  SceneObject* first = SceneObject::Find("first");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Tag(), "MainCamera");
  EXPECT_EQ(first->Layer(), 5);
  EXPECT_EQ(first->transform().Position(), (Vector3{1, 2, 3}));
  EXPECT_EQ(first->transform().ChildCount(), 1);
  EXPECT_EQ(Scenes::Current().Name(), "two");
}

TEST_F(SceneLoadTest, HeldBackLoadStopsAtNinetyPercentUntilAllowed) {
  auto boot = SceneObject::Create("boot");
  auto load = Scenes::LoadAsync("two");
  load->allowSceneActivation = false;
  EXPECT_FLOAT_EQ(load->Progress(), 0.0f);
  player.Step();  // the frame after the request reads the file
  EXPECT_FLOAT_EQ(load->Progress(), 0.9f);
  player.Step();
  EXPECT_FALSE(load->IsDone());
  EXPECT_FALSE(boot->IsDestroyed());
  load->allowSceneActivation = true;
  player.Step();
  EXPECT_TRUE(load->IsDone());
  EXPECT_TRUE(boot->IsDestroyed());
  EXPECT_EQ(Scenes::Current().Name(), "two");
}

TEST_F(SceneLoadTest, MissingOrMalformedSceneFailsCleanly) {
  EXPECT_THROW(Scenes::Load("missing"), std::runtime_error);
  EXPECT_THROW(Scenes::Load("broken"), std::runtime_error);
  struct Case {
    std::string name, error;
  };
  for (const auto& [name, error] :
       {Case{"broken", "scene 'broken' failed to load: "}, Case{"missing", "scene 'missing' not found ("}}) {
    SCOPED_TRACE(name);
    Scenes::Load("two");
    testsupport::LogCapture log;
    auto load = Scenes::LoadAsync(name);
    player.Step();
    player.Step();
    EXPECT_TRUE(load->IsDone());
    const auto errors = log.Lines(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with(error)) << errors[0];
  }
  // A scene file that cannot be read (the last case) leaves the scene before it in place.
  EXPECT_EQ(Scenes::Current().Name(), "two");
  EXPECT_NE(SceneObject::Find("first"), nullptr);
}

}  // namespace
