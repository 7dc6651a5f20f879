// The main-thread dispatcher: order, the main-thread shortcut, a missing dispatcher, and
// posts that race the process's exit.

#include <gtest/gtest.h>

#include <thread>

#include "Recorder.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "support/ExitWhileWorking.h"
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

// Worker threads may still post while exit() runs the static destructors; the queue must
// still be there for them. The sanitizers turn a post into freed memory into a nonzero exit.
TEST(DispatcherDeathTest, PostsWhileTheProcessExitsAreSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        enginetest::WorldReset reset;
        Player player{Player::Settings{}};
        SceneObject::Create("dispatcher")->AddComponent<Dispatcher>();
        testsupport::ExitWhileAThreadRepeats([] { Dispatcher::Post([] {}); });
      },
      ::testing::ExitedWithCode(0), "");
}

// Without a dispatcher each post logs an error, which must still find the log during exit.
TEST(DispatcherDeathTest, DroppedPostsWhileTheProcessExitsAreSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        enginetest::WorldReset reset;
        Player player{Player::Settings{}};
        Log::SetStderrEnabled(false);
        testsupport::ExitWhileAThreadRepeats([] { Dispatcher::Post([] {}); });
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
