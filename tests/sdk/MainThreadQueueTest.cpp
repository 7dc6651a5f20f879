// The queue the stand-ins answer through: never in the frame of the request, due actions in
// time then posting order, posts from other threads at the next pump.

#include "sdk/MainThreadQueue.h"

#include <thread>

#include "SdkTestSupport.h"
#include "support/ExitWhileWorking.h"

using sdk::MainThreadQueue;

namespace {

class MainThreadQueueTest : public sdktest::SdkTest {
 protected:
  std::function<void()> Note(std::string what) {
    return [this, what] { ran.push_back(what + "@" + std::to_string(engine::Time::frameCount)); };
  }
  std::vector<std::string> ran;
};

TEST_F(MainThreadQueueTest, RunsDueActionsInTimeThenPostingOrderAndNeverInTheRequestFrame) {
  MainThreadQueue::Defer(0.25, Note("late"));
  MainThreadQueue::Defer(0, Note("first"));
  MainThreadQueue::Defer(0, Note("second"));
  MainThreadQueue::Pump();
  EXPECT_TRUE(ran.empty());
  std::thread([this] { MainThreadQueue::Post(Note("posted")); }).join();
  Frame();
  MainThreadQueue::Defer(0, Note("from frame 1"));
  MainThreadQueue::Pump();  // a second pump in the same frame
  Frames(2);
  EXPECT_EQ(ran, (std::vector<std::string>{"posted@1", "first@1", "second@1", "from frame 1@2", "late@2"}));
}

TEST_F(MainThreadQueueTest, AFailingActionIsLoggedAndTheOthersStillRun) {
  MainThreadQueue::Defer(0, [] { throw std::runtime_error("broken"); });
  MainThreadQueue::Defer(0, Note("after"));
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"after@1"}));
}

TEST_F(MainThreadQueueTest, FinishRunsWhatIsDueNowAndWaitsForBackgroundWork) {
  MainThreadQueue::Defer(5, Note("later"));
  MainThreadQueue::Defer(0, [this] {
    ran.push_back("first");
    MainThreadQueue::Defer(0, Note("handed on"));
  });
  const auto work = MainThreadQueue::StartWork();
  std::thread worker([this, work] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    MainThreadQueue::EndWork(work, Note("from the worker"));
  });
  EXPECT_TRUE(MainThreadQueue::Finish(std::chrono::seconds(60)));
  worker.join();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "handed on@0", "from the worker@0"}));
}

TEST_F(MainThreadQueueTest, FinishGivesUpOnBackgroundWorkThatOutlastsTheBudget) {
  const auto work = MainThreadQueue::StartWork();
  EXPECT_FALSE(MainThreadQueue::Finish(std::chrono::milliseconds(20)));
  MainThreadQueue::EndWork(work, nullptr);
  EXPECT_TRUE(MainThreadQueue::Finish(std::chrono::milliseconds(20)));
}

TEST_F(MainThreadQueueTest, BackgroundAnswersArriveInALaterFrameThanTheRequest) {
  const auto work = MainThreadQueue::StartWork();
  std::thread([this, work] { MainThreadQueue::EndWork(work, Note("answer")); }).join();
  MainThreadQueue::Pump();
  EXPECT_TRUE(ran.empty());
  Frame();
  EXPECT_EQ(ran, (std::vector<std::string>{"answer@1"}));
}

// A service's worker (a readiness check, a request) may answer while exit runs the static
// destructors; the queue must still be there for it. The sanitizers turn a post into freed
// memory into a nonzero exit.
TEST(MainThreadQueueDeathTest, PostsWhileTheProcessExitsAreSafe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT({ testsupport::ExitWhileAThreadRepeats([] { MainThreadQueue::Post([] {}); }); },
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
