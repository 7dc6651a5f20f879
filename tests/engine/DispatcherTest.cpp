// The main-thread dispatcher: order, the main-thread shortcut, and a missing dispatcher.

#include <gtest/gtest.h>

#include <thread>

#include "Recorder.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

TEST(DispatcherTest, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
  SceneObject::Create("dispatcher")->AddComponent<Dispatcher>();
  std::vector<int> order;
  std::thread::id mainId = std::this_thread::get_id();
  bool allOnMain = true;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i)
      Dispatcher::Post([&, i] {
        order.push_back(i);
        allOnMain = allOnMain && std::this_thread::get_id() == mainId;
      });
  });
  worker.join();
  EXPECT_TRUE(order.empty());
  player.Step();
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
  EXPECT_TRUE(allOnMain);

  bool ranAtOnce = false;
  Dispatcher::Post([&] { ranAtOnce = true; });
  EXPECT_TRUE(ranAtOnce);
}

TEST(DispatcherTest, WithoutADispatcherPostsAreDroppedWithAnError) {
  enginetest::WorldReset reset;
  Player player{Player::Settings{}};
  testsupport::LogCapture log;
  bool ran = false;
  std::thread([&] { Dispatcher::Post([&] { ran = true; }); }).join();
  player.Step();
  EXPECT_FALSE(ran);
  EXPECT_EQ(log.Lines(LogLevel::Error).size(), 1u);
}

}  // namespace
