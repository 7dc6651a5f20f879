// Instantiation of templates and copies of live objects: names, placement, active state,
// components, wake order and failures.

#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/Instantiate.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "support/LogCapture.h"

using namespace engine;
using enginetest::journal;
using enginetest::Recorder;

namespace {

// A component that can be copied, with a setting to copy.
class Counter : public Component {
 public:
  int count = 0;
  // A description without a count gives 0.
  void Configure(const nlohmann::json& fields) override { count = fields.value("count", 0); }
  // Copies only the count. The new component starts with its base class defaults, so the enabled
  // state that a copy is expected to share must be carried over by Instantiate.
  std::shared_ptr<Component> Clone() const override {
    auto copy = std::make_shared<Counter>();
    copy->count = count;
    return copy;
  }
};

// Positions pass through float scaling and division, so they are compared with a small tolerance.
void ExpectNear(Vector3 a, Vector3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

class InstantiateTest : public ::testing::Test {
 protected:
  // The parent is both moved and scaled, so that local and world placement give different numbers
  // in the tests.
  InstantiateTest() {
    ComponentRegistry::Register<Counter>("Counter");
    parent = SceneObject::Create("parent");
    parent->transform().SetLocalPosition({10, 0, 0});
    parent->transform().SetLocalScale({2, 2, 2});
  }
  // Declared first, so the world is reset before the other members are built and once more after
  // they are gone.
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
  std::shared_ptr<SceneObject> parent;
  Template train{"train", nlohmann::json::parse(R"({
      "name": "Train", "tag": "Vehicle", "layer": 5,
      "transform": {"position": [1, 2, 3], "scale": [1, 1, 1]},
      "components": [{"type": "Recorder", "fields": {"label": "train"}}, {"type": "Counter", "fields": {"count": 7}}],
      "children": [{"name": "Wagon", "active": false, "components": [{"type": "Recorder", "fields": {"label": "wagon"}}]}]})")};
};

TEST_F(InstantiateTest, ATemplateCopyIsNamedCloneAndWakesInPlace) {
  journal().clear();
  auto copy = Instantiate(train);
  EXPECT_EQ(copy->Name(), "Train(Clone)");
  EXPECT_EQ(copy->Tag(), "Vehicle");
  EXPECT_EQ(copy->Layer(), 5);
  EXPECT_EQ(copy->transform().Parent(), nullptr);
  ExpectNear(copy->transform().Position(), {1, 2, 3});
  EXPECT_EQ(copy->GetComponent<Counter>()->count, 7);
  ASSERT_EQ(copy->transform().ChildCount(), 1);
  // Only the root gets "(Clone)" added; children keep their names.
  EXPECT_EQ(copy->transform().GetChild(0).Object().Name(), "Wagon");
  EXPECT_FALSE(copy->transform().GetChild(0).Object().ActiveSelf());
  // The inactive child does not wake.
  EXPECT_EQ(journal(), std::vector<std::string>{"train:wake"});
  // The template itself is untouched.
  EXPECT_EQ(train.Description()["name"], "Train");
}

TEST_F(InstantiateTest, ATemplateUnderAParentKeepsItsLocalOrWorldPlacement) {
  auto local = Instantiate(train, &parent->transform(), false);
  EXPECT_EQ(local->transform().Parent(), &parent->transform());
  ExpectNear(local->transform().LocalPosition(), {1, 2, 3});
  // The parent is at 10, 0, 0 with scale 2, so the local 1, 2, 3 lands at 10 + 2 * 1, 2 * 2 and 2
  // * 3.
  ExpectNear(local->transform().Position(), {12, 4, 6});

  auto world = Instantiate(train, &parent->transform(), true);
  ExpectNear(world->transform().Position(), {1, 2, 3});
  ExpectNear(world->transform().LossyScale(), {1, 1, 1});
  // The reverse of the sum above: (1 - 10) / 2 = -4.5, 2 / 2 = 1 and 3 / 2 = 1.5.
  ExpectNear(world->transform().LocalPosition(), {-4.5f, 1, 1.5f});

  // Under an inactive parent nothing wakes.
  parent->SetActive(false);
  // Drops the wake entries of the two copies made above.
  journal().clear();
  auto hidden = Instantiate(train, &parent->transform(), false);
  EXPECT_FALSE(hidden->ActiveInHierarchy());
  EXPECT_TRUE(journal().empty());
}

TEST_F(InstantiateTest, ALiveObjectIsCopiedWithItsTreeAndCopyableComponents) {
  auto original = Instantiate(train, &parent->transform(), false);
  original->SetName("Original");
  original->GetComponent<Counter>()->count = 9;
  original->GetComponent<Counter>()->SetEnabled(false);
  testsupport::LogCapture log;

  auto root = Instantiate(*original);
  EXPECT_EQ(root->Name(), "Original(Clone)");
  EXPECT_EQ(root->transform().Parent(), nullptr);
  ExpectNear(root->transform().Position(), original->transform().Position());
  // The original has local scale 1 under a parent of scale 2. Its copy has no parent, so it takes
  // over the world size of 2.
  ExpectNear(root->transform().LossyScale(), {2, 2, 2});
  EXPECT_EQ(root->GetComponent<Counter>()->count, 9);
  EXPECT_FALSE(root->GetComponent<Counter>()->Enabled());
  // Recorder does not override Clone, so it is left out of the copy with a warning.
  EXPECT_EQ(root->GetComponent<Recorder>(), nullptr);  // cannot be copied
  ASSERT_EQ(root->transform().ChildCount(), 1);
  EXPECT_EQ(root->transform().GetChild(0).Object().Name(), "Wagon");
  EXPECT_EQ(log.Lines(LogLevel::Warning).size(), 2u);  // the recorders of the root and the child

  auto local = Instantiate(*original, &root->transform(), false);
  ExpectNear(local->transform().LocalPosition(), original->transform().LocalPosition());
  auto world = Instantiate(*original, &root->transform(), true);
  ExpectNear(world->transform().Position(), original->transform().Position());

  // The shared pointer still owns the object, so the reference below stays valid; Instantiate
  // refuses it because it was destroyed.
  SceneObject::DestroyImmediate(original.get());
  EXPECT_THROW(Instantiate(*original), std::invalid_argument);
}

TEST_F(InstantiateTest, DestroyedOrBrokenTemplatesFail) {
  // Building the template does not check component types; the unknown one is found only when it is
  // instantiated.
  Template broken("broken",
                  nlohmann::json::parse(R"({"name": "Broken", "components": [{"type": "NoSuchType"}]})"));
  EXPECT_THROW(Instantiate(broken), std::runtime_error);
  train.Destroy();
  EXPECT_THROW(Instantiate(train), std::invalid_argument);
}

}  // namespace
