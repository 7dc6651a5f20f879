// Object pools: warming, the round-robin claim, the creation step's pacing and order, releases,
// the status lines, the root, and templates that cannot make copies.

#include "assets/PoolManager.h"

#include <gtest/gtest.h>

#include "AssetsTestSupport.h"
#include "engine/Instantiate.h"
#include "engine/Time.h"
#include "engine/World.h"

using Dravik::PoolManager;
using engine::SceneObject;

namespace {

// Runs a pool manager's frame step every frame, as the main host does.
class PoolDriver : public engine::Component {
 public:
  PoolManager* pools = nullptr;

 protected:
  void OnFrame() override { pools->Update(); }
};

std::shared_ptr<engine::Template> MakeTemplate(const std::string& name, bool active = true) {
  return std::make_shared<engine::Template>(
      name, nlohmann::json{{"name", name}, {"active", active}, {"transform", {{"position", {1, 2, 3}}}}});
}

class PoolManagerTest : public ::testing::Test {
 protected:
  PoolManagerTest() {
    engine::World::Get().Reset();
    SceneObject::Create("driver")->AddComponent<PoolDriver>()->pools = &pools;
  }
  ~PoolManagerTest() override { engine::World::Get().Reset(); }

  // Spawns and records, in completion order, the label and the frame of each completion.
  void Spawn(const std::shared_ptr<engine::Template>& prefab, const std::string& label) {
    pools.SpawnObjectAsync(prefab, [this, label](std::shared_ptr<SceneObject> o) {
      done.push_back(label);
      frames.push_back(engine::Time::frameCount);
      objects[label] = o;
      return o;
    });
  }
  // The slot index of an object in a pool.
  int SlotOf(const engine::Template* prefab, const std::shared_ptr<SceneObject>& o) {
    auto& list = pools.PoolOf(prefab)->list;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->Item() == o) return static_cast<int>(i);
    return -1;
  }

  assettest::LogCapture log;
  engine::Player player{engine::Player::Settings{}};
  PoolManager pools;
  std::vector<std::string> done;
  std::vector<int64_t> frames;
  std::map<std::string, std::shared_ptr<SceneObject>> objects;
};

TEST_F(PoolManagerTest, WarmThreeThenFourSpawnsCompleteThirdFirstSecondFourth) {
  auto train = MakeTemplate("Train");
  pools.WarmPool(train, 3);
  auto* pool = pools.PoolOf(train.get());
  EXPECT_EQ(pool->Count(), 3);
  EXPECT_EQ(pool->queue.size(), 3u);
  EXPECT_EQ(engine::World::Get().CurrentScene().Roots().size(), 1u);  // nothing made yet
  for (const char* label : {"first", "second", "third", "fourth"}) Spawn(train, label);
  EXPECT_EQ(pool->Count(), 4);
  EXPECT_EQ(pool->CountUsedItems(), 4);
  EXPECT_TRUE(done.empty());
  for (int i = 0; i < 5; ++i) player.Step();
  EXPECT_EQ(done, (std::vector<std::string>{"third", "first", "second", "fourth"}));
  EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 3, 5}));
  // The claims fell on slots 1, 2, 0 and the new slot 3.
  EXPECT_EQ(SlotOf(train.get(), objects["first"]), 1);
  EXPECT_EQ(SlotOf(train.get(), objects["second"]), 2);
  EXPECT_EQ(SlotOf(train.get(), objects["third"]), 0);
  EXPECT_EQ(SlotOf(train.get(), objects["fourth"]), 3);
  for (const auto& [label, o] : objects) {
    EXPECT_EQ(o->Name(), "Train(Clone)");
    EXPECT_TRUE(o->ActiveSelf());
    EXPECT_EQ(pools.instanceLookup.at(o), pool);
  }
  // Every fourth frame makes nothing.
  EXPECT_EQ(pool->frameCount, 1);
}

TEST_F(PoolManagerTest, AFreeReadySlotCompletesInsideTheSpawnAndReleasesGoRoundRobin) {
  auto train = MakeTemplate("Train");
  pools.WarmPool(train, 3);
  for (const char* label : {"a", "b", "c"}) Spawn(train, label);
  for (int i = 0; i < 3; ++i) player.Step();
  ASSERT_EQ(done.size(), 3u);
  EXPECT_EQ(SlotOf(train.get(), objects["a"]), 1);
  EXPECT_EQ(SlotOf(train.get(), objects["b"]), 2);
  EXPECT_EQ(SlotOf(train.get(), objects["c"]), 0);
  // Free slots 0 and 1, whatever labels they hold: the last claim was slot 0, so the next
  // claim must take slot 1 (the round-robin's next) and the one after it slot 0.
  auto& list = pools.PoolOf(train.get())->list;
  const std::shared_ptr<SceneObject> slot0 = list[0]->Item(), slot1 = list[1]->Item();
  pools.ReleaseObject(slot0);
  pools.ReleaseObject(slot1);
  EXPECT_FALSE(slot1->ActiveSelf());
  EXPECT_FALSE(pools.instanceLookup.contains(slot1));
  done.clear();
  Spawn(train, "d");
  ASSERT_EQ(done, std::vector<std::string>{"d"});  // completed inside the call
  EXPECT_EQ(SlotOf(train.get(), objects["d"]), 1);
  EXPECT_EQ(objects["d"].get(), slot1.get());
  EXPECT_TRUE(objects["d"]->ActiveSelf());
  Spawn(train, "e");
  EXPECT_EQ(SlotOf(train.get(), objects["e"]), 0);
  EXPECT_EQ(objects["e"].get(), slot0.get());
  EXPECT_EQ(pools.PoolOf(train.get())->Count(), 3);
}

TEST_F(PoolManagerTest, TheClaimTakesAFreeWaitingSlotBeforeAReadyOne) {
  auto train = MakeTemplate("Train");
  pools.WarmPool(train, 3);
  player.Step();  // slot 0 ready, 1 and 2 waiting
  Spawn(train, "a");
  EXPECT_TRUE(done.empty());  // it took slot 1, which waits for the creation step
  player.Step();
  EXPECT_EQ(done, std::vector<std::string>{"a"});
  EXPECT_EQ(SlotOf(train.get(), objects["a"]), 1);
}

TEST_F(PoolManagerTest, SpawningWithoutAPoolMakesOneOfOneSlot) {
  auto train = MakeTemplate("Train", false);
  Spawn(train, "a");
  ASSERT_NE(pools.PoolOf(train.get()), nullptr);
  EXPECT_EQ(pools.PoolOf(train.get())->Count(), 1);
  player.Step();
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(objects["a"]->ActiveSelf());  // made inactive like its template, activated by the spawn
}

TEST_F(PoolManagerTest, CopiesGoUnderTheRootKeepingTheirWorldPlacement) {
  auto root = SceneObject::Create("root");
  root->transform().SetLocalPosition({10, 0, 0});
  pools.root = std::shared_ptr<engine::Transform>(root, &root->transform());
  auto train = MakeTemplate("Train", false);
  pools.WarmPool(train, 1);
  player.Step();
  auto& copy = pools.PoolOf(train.get())->list[0]->Item();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().Parent(), &root->transform());
  EXPECT_EQ(copy->transform().Position(), (engine::Vector3{1, 2, 3}));
  EXPECT_FALSE(copy->ActiveSelf());  // the template's state, unchanged by the pool
}

TEST_F(PoolManagerTest, WarmingTwiceFailsAndEmptyTemplatesAreRefused) {
  auto train = MakeTemplate("Train");
  pools.WarmPool(train, 2);
  try {
    pools.WarmPool(train, 5);
    ADD_FAILURE() << "warmed twice";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Pool for prefab Train has already been created");
  }
  EXPECT_EQ(pools.PoolOf(train.get())->Count(), 2);
  pools.WarmPool(nullptr, 3);
  EXPECT_EQ(pools.prefabLookup.size(), 1u);
  EXPECT_THROW(Spawn(nullptr, "x"), std::invalid_argument);
  EXPECT_THROW(pools.ReleaseObject(nullptr), std::invalid_argument);
}

TEST_F(PoolManagerTest, ReleasingAnObjectNoPoolHandedOutDeactivatesItAndWarns) {
  auto stranger = SceneObject::Create("Stranger");
  pools.ReleaseObject(stranger);
  EXPECT_FALSE(stranger->ActiveSelf());
  EXPECT_EQ(log.Lines(engine::LogLevel::Warning),
            std::vector<std::string>{"No pool contains the object: Stranger"});

  auto train = MakeTemplate("Train");
  Spawn(train, "a");
  player.Step();
  pools.ReleaseObject(objects["a"]);
  pools.ReleaseObject(objects["a"]);
  EXPECT_EQ(log.Count("No pool contains the object: Train(Clone)"), 1u);
  pools.PoolOf(train.get())->Release(stranger);
  EXPECT_EQ(log.Count("This object pool does not contain the item provided: Stranger"), 1u);
  pools.PoolOf(train.get())->Release(nullptr);
  EXPECT_EQ(log.Lines(engine::LogLevel::Warning).back(),
            "This object pool does not contain the item provided: ");
}

TEST_F(PoolManagerTest, TheStatusIsPrintedOncePerFrameAfterChangesWhenLogStatusIsSet) {
  auto statusLines = [&] { return log.Count("Object Pool for Prefab: "); };
  auto red = MakeTemplate("Red");
  auto blue = MakeTemplate("Blue");
  pools.WarmPool(red, 2);
  Spawn(red, "a");
  Spawn(blue, "b");
  for (int i = 0; i < 3; ++i) player.Step();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(statusLines(), 0u);  // logStatus is off
  pools.logStatus = true;
  log.Clear();
  player.Step();  // the earlier changes are still pending: printed once
  EXPECT_EQ(log.Lines(engine::LogLevel::Info),
            (std::vector<std::string>{"Object Pool for Prefab: Red In Use: 1 Total 2",
                                      "Object Pool for Prefab: Blue In Use: 1 Total 1"}));
  player.Step();
  player.Step();
  EXPECT_EQ(statusLines(), 2u);  // nothing changed since
  pools.ReleaseObject(objects["a"]);
  pools.ReleaseObject(objects["b"]);
  Spawn(red, "c");
  player.Step();
  EXPECT_EQ(statusLines(), 4u);
  EXPECT_EQ(log.Lines(engine::LogLevel::Info)[2], "Object Pool for Prefab: Red In Use: 1 Total 2");
  EXPECT_EQ(log.Lines(engine::LogLevel::Info)[3], "Object Pool for Prefab: Blue In Use: 0 Total 1");
}

TEST_F(PoolManagerTest, ADestroyedTemplateMakesNothingAndItsWaitingCompletionsAreDropped) {
  auto train = MakeTemplate("Train");
  pools.WarmPool(train, 3);
  auto token = std::make_shared<int>(0);
  int called = 0;
  for (int i = 0; i < 3; ++i)
    pools.SpawnObjectAsync(train, [&called, token](std::shared_ptr<SceneObject> o) {
      ++called;
      return o;
    });
  EXPECT_EQ(token.use_count(), 4);
  player.Step();  // slot 0 filled: the third spawn completes
  EXPECT_EQ(called, 1);
  train->Destroy();
  for (int i = 0; i < 8; ++i) player.Step();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(token.use_count(),
            2);  // the slot that completed keeps its completion; the failed ones dropped theirs
  EXPECT_EQ(log.Count("The template Train was destroyed; its pool makes no more objects"), 2u);
  auto* pool = pools.PoolOf(train.get());
  EXPECT_TRUE(pool->queue.empty());
  EXPECT_TRUE(pool->list[1]->Failed());
  EXPECT_EQ(pool->list[1]->Item(), nullptr);
  EXPECT_EQ(pool->CountUsedItems(), 1);  // only the copy that was handed out

  // A ready copy is still handed out; a claim passes the failed slots and the new slot fails too.
  pools.ReleaseObject(pool->list[0]->Item());
  Spawn(train, "ready");
  EXPECT_EQ(done, std::vector<std::string>{"ready"});
  Spawn(train, "never");
  EXPECT_EQ(pool->Count(), 4);
  for (int i = 0; i < 4; ++i) player.Step();
  EXPECT_EQ(done, std::vector<std::string>{"ready"});
  EXPECT_TRUE(pool->list[3]->Failed());
}

TEST_F(PoolManagerTest, ACompletionIsNeverCalledWithADestroyedObject) {
  auto train = MakeTemplate("Train");
  Spawn(train, "a");
  player.Step();
  pools.ReleaseObject(objects["a"]);
  SceneObject::DestroyImmediate(objects["a"].get());
  done.clear();
  Spawn(train, "b");
  EXPECT_TRUE(done.empty());
  EXPECT_EQ(log.Count("was destroyed; its spawn is dropped"), 1u);
}

TEST_F(PoolManagerTest, ATemplateThatCannotBuildFailsItsSlotWithAWarning) {
  auto broken = std::make_shared<engine::Template>(
      "broken", nlohmann::json::parse(R"({"name": "Broken", "components": [{"type": "NoSuchComponent"}]})"));
  auto train = MakeTemplate("Train");
  Spawn(broken, "x");
  Spawn(train, "y");
  player.Step();
  EXPECT_EQ(done, std::vector<std::string>{"y"});  // the other pools still step
  EXPECT_EQ(log.Count("The pool of Broken cannot make an object: unknown component type 'NoSuchComponent'"),
            1u);
  EXPECT_TRUE(pools.PoolOf(broken.get())->list[0]->Failed());
}

TEST_F(PoolManagerTest, ACompletionMayMakeAnotherPoolDuringTheFrameStep) {
  auto red = MakeTemplate("Red");
  auto blue = MakeTemplate("Blue");
  pools.SpawnObjectAsync(red, [&](std::shared_ptr<SceneObject> o) {
    Spawn(blue, "blue");
    Spawn(red, "red again");
    return o;
  });
  player.Step();
  EXPECT_EQ(pools.prefabLookup.size(), 2u);
  EXPECT_EQ(done, std::vector<std::string>{"blue"});  // the new pool stepped in the same frame
  player.Step();
  EXPECT_EQ(done, (std::vector<std::string>{"blue", "red again"}));
}

TEST_F(PoolManagerTest, SpawnsWithoutACompletionAreHandedOutAndTrackedByTheirPool) {
  auto red = MakeTemplate("Red", false), blue = MakeTemplate("Blue", false);
  pools.WarmPool(red, 1);
  pools.WarmPool(blue, 1);
  player.Step();
  player.Step();
  pools.SpawnObjectAsync(red, nullptr);
  ASSERT_EQ(pools.instanceLookup.size(), 1u);
  auto first = pools.instanceLookup.begin()->first;
  EXPECT_TRUE(first->ActiveSelf());
  EXPECT_EQ(pools.instanceLookup.at(first), pools.PoolOf(red.get()));
  pools.ReleaseObject(first);
  EXPECT_TRUE(pools.instanceLookup.empty());
  // The entry the release freed now tracks a copy of the other template.
  Spawn(blue, "blue");
  ASSERT_EQ(done, std::vector<std::string>{"blue"});
  EXPECT_EQ(pools.instanceLookup.size(), 1u);
  EXPECT_EQ(pools.instanceLookup.at(objects["blue"]), pools.PoolOf(blue.get()));
  EXPECT_FALSE(pools.instanceLookup.contains(first));
  pools.ReleaseObject(objects["blue"]);
  pools.ReleaseObject(objects["blue"]);  // a second release only warns
  EXPECT_TRUE(pools.instanceLookup.empty());
  EXPECT_FALSE(objects["blue"]->ActiveSelf());
}

}  // namespace
