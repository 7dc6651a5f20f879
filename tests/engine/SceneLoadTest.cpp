// Scene files and background loading with the switch held back.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Recorder.h"
#include "engine/Player.h"
#include "engine/Scene.h"

using namespace engine;
using enginetest::journal;

namespace {

class SceneLoadTest : public ::testing::Test {
 protected:
  SceneLoadTest() { Scenes::SetFolder(VELMORA_TEST_DATA "/scenes"); }
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};

  // Steps frames until `done` holds or five seconds pass: the file is read on another thread.
  template <class F>
  void StepUntil(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      player.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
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
  StepUntil([&] { return load->Progress() >= 0.9f; });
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
  auto load = Scenes::LoadAsync("missing");
  StepUntil([&] { return load->IsDone(); });
  EXPECT_TRUE(load->IsDone());
}

}  // namespace
