// Scene objects, transforms, component lifecycle order, destruction and layers.

#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/Layers.h"
#include "engine/Player.h"

using namespace engine;
using enginetest::journal;
using enginetest::Recorder;

namespace {

// Builds small trees of scene objects, steps a player and checks either the journal written by
// recorder components or the state of the objects. The journal is shared by the recorders, so
// tests clear it between stages to compare only the newest entries. The tests keep their own
// shared pointers, which lets them ask an object whether it is destroyed after the scene has let
// go of it. The layer test at the end needs neither world nor player.
class SceneGraphTest : public ::testing::Test {
 protected:
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
};

// Compares with a tolerance, because positions that have passed through a rotation seldom come out
// exact in floating point.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST_F(SceneGraphTest, LifecycleStepsRunInFrameOrder) {
  auto object = SceneObject::Create("a");
  object->AddComponent<Recorder>()->label = "a";
  EXPECT_EQ(journal(), std::vector<std::string>{"r:wake"});  // woke before the label was set
  journal().clear();
  // The start step runs once, in the first Step and ahead of the first frame step; the second Step
  // adds only frame and late.
  player.Step();
  player.Step();
  EXPECT_EQ(journal(), (std::vector<std::string>{"a:start", "a:frame", "a:late", "a:frame", "a:late"}));
  journal().clear();
  player.SetPaused(true);
  player.SetPaused(false);
  player.DeliverQuit();
  // Destroy only schedules the end: the journal checked next has no destroy entry yet, and the
  // following Step adds it last.
  SceneObject::Destroy(object.get());
  EXPECT_EQ(journal(), (std::vector<std::string>{"a:pause", "a:resume", "a:quit"}));
  player.Step();
  EXPECT_EQ(journal().back(), "a:destroy");
  EXPECT_TRUE(object->IsDestroyed());
}

TEST_F(SceneGraphTest, FrameStepsFollowSceneOrderAndSkipInactiveOrDisabled) {
  auto first = SceneObject::Create("first");
  auto second = SceneObject::Create("second");
  auto child = SceneObject::Create("child");
  child->transform().SetParent(&first->transform());
  // Recorders are added in the reverse of scene order, so the expected order can only come from
  // the tree: first, then its child, then second, although child was created last.
  for (auto* o : {second.get(), child.get(), first.get()}) o->AddComponent<Recorder>()->label = o->Name();
  player.Step();
  journal().clear();
  player.Step();
  EXPECT_EQ(journal(), (std::vector<std::string>{"first:frame", "child:frame", "second:frame", "first:late",
                                                  "child:late", "second:late"}));
  // Two different switches are tested. Deactivating first also silences its child, whose own
  // active flag stays true, while second stays active and only its recorder is disabled.
  first->SetActive(false);
  second->GetComponent<Recorder>()->SetEnabled(false);
  journal().clear();
  player.Step();
  EXPECT_TRUE(journal().empty());
  EXPECT_FALSE(child->ActiveInHierarchy());
  EXPECT_TRUE(child->ActiveSelf());
}

TEST_F(SceneGraphTest, ComponentOnInactiveObjectWakesWhenActivated) {
  auto object = SceneObject::Create("o");
  // Deactivated before the component is added; otherwise the recorder would wake inside
  // AddComponent.
  object->SetActive(false);
  object->AddComponent<Recorder>();
  EXPECT_TRUE(journal().empty());
  object->SetActive(true);
  EXPECT_EQ(journal(), std::vector<std::string>{"r:wake"});
}

TEST_F(SceneGraphTest, DestroyImmediateDuringFrameIsSafe) {
  struct Killer : Component {
    SceneObject* victim = nullptr;
    void OnFrame() override {
      // The exchange clears the pointer before the call, so later frames do not destroy the same
      // object again.
      if (victim) SceneObject::DestroyImmediate(std::exchange(victim, nullptr));
    }
  };
  auto a = SceneObject::Create("a");
  auto b = SceneObject::Create("b");
  a->AddComponent<Killer>()->victim = b.get();
  b->AddComponent<Recorder>()->label = "b";
  // Start steps run before frame steps, so b still starts. Then a, which comes first in scene
  // order, destroys it before its own frame step, and no b:frame is recorded.
  player.Step();
  EXPECT_EQ(journal(), (std::vector<std::string>{"r:wake", "b:start", "b:destroy"}));
  EXPECT_EQ(Scenes::Current().Roots().size(), 1u);
}

TEST_F(SceneGraphTest, DestroyTakesChildrenAndFindSkipsThem) {
  auto parent = SceneObject::Create("parent");
  auto child = SceneObject::Create("child");
  child->SetTag("Train");
  child->transform().SetParent(&parent->transform());
  EXPECT_EQ(SceneObject::Find("child"), child.get());
  EXPECT_EQ(SceneObject::FindWithTag("Train"), child.get());
  // Only the parent is named here; the child has to go with it and can no longer be found by name
  // or tag.
  SceneObject::Destroy(parent.get());
  player.Step();
  EXPECT_TRUE(child->IsDestroyed());
  EXPECT_EQ(SceneObject::Find("child"), nullptr);
  EXPECT_EQ(SceneObject::FindWithTag("Train"), nullptr);
}

TEST_F(SceneGraphTest, SetParentKeepsLocalOrWorldPlacement) {
  auto parent = SceneObject::Create("parent");
  // The parent is moved, scaled and turned, so keeping a world position has to undo all three, and
  // a mix-up in their order would show.
  parent->transform().SetLocalPosition({10, 0, 0});
  parent->transform().SetLocalScale({2, 2, 2});
  parent->transform().SetLocalEulerAngles({0, 90, 0});

  auto keepWorld = SceneObject::Create("w");
  keepWorld->transform().SetLocalPosition({1, 2, 3});
  keepWorld->transform().SetParent(&parent->transform(), true);
  ExpectNear(keepWorld->transform().Position(), {1, 2, 3});

  auto keepLocal = SceneObject::Create("l");
  keepLocal->transform().SetLocalPosition({1, 0, 0});
  keepLocal->transform().SetParent(&parent->transform(), false);
  ExpectNear(keepLocal->transform().LocalPosition(), {1, 0, 0});
  // One unit along x, scaled by 2 and turned 90 degrees about y, from (10, 0, 0).
  ExpectNear(keepLocal->transform().Position(), {10, 0, -2});
  EXPECT_EQ(parent->transform().ChildCount(), 2);
  // Sibling indices count from 0 in the order of attachment: w is 0 and l is 1.
  EXPECT_EQ(keepLocal->transform().SiblingIndex(), 1);

  // keepLocal is already a child of parent, so this would close a loop in the tree. It is refused
  // with an exception.
  EXPECT_THROW(parent->transform().SetParent(&keepLocal->transform()), std::invalid_argument);
}

TEST_F(SceneGraphTest, KeptObjectsSurviveSceneSwitch) {
  Scenes::SetFolder(VELMORA_TEST_DATA "/scenes");
  auto kept = SceneObject::Create("kept");
  // Has to be set before the load, which destroys the objects of the old scene that are not
  // marked.
  kept->KeepAcrossScenes();
  auto dropped = SceneObject::Create("dropped");
  Scenes::Load("two");
  player.Step();
  EXPECT_TRUE(dropped->IsDestroyed());
  EXPECT_FALSE(kept->IsDestroyed());
  EXPECT_EQ(SceneObject::Find("kept"), kept.get());
  EXPECT_NE(SceneObject::Find("first"), nullptr);
  EXPECT_EQ(SceneObject::Find("second"), nullptr);  // inactive in the file
}

TEST(LayersTest, NamesNumbersAndMasks) {
  // The position in the list is the layer number, and empty names hold the places of unnamed
  // layers, which puts UI at 5 and BaseItemCollider at 8.
  Layers::SetNames({"Default", "", "", "", "", "UI", "", "", "BaseItemCollider", "GroundCollider"});
  EXPECT_EQ(Layers::NameToLayer("UI"), 5);
  EXPECT_EQ(Layers::NameToLayer("Nope"), -1);
  EXPECT_EQ(Layers::LayerToName(8), "BaseItemCollider");
  // An unknown name adds no bit, since its -1 could not serve as a shift count: 256 + 512 = 768.
  EXPECT_EQ(Layers::GetMask({"BaseItemCollider", "GroundCollider", "Nope"}), (1 << 8) | (1 << 9));
}

}  // namespace
