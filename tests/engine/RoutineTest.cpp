// Frame routines: every kind of wait, nesting, errors, and ending with the scene object.

#include <gtest/gtest.h>

#include "Recorder.h"
#include "engine/AsyncOperation.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Time.h"
#include "support/LogCapture.h"

using namespace engine;

namespace {

// Runs coroutines through a player with 0.1 s frames, one Step at a time, and compares the entries
// they leave in a shared trace, each usually stamped with the frame it was written in.
// StartRoutine runs a body at once up to its first wait, so entries made before the first Step
// carry frame 0, and the first Step is frame 1. Lambda captures live in the lambda object and not
// in the coroutine's frame, so each capturing lambda has to stay in scope for as long as its
// routine can resume.
class RoutineTest : public ::testing::Test {
 protected:
  // Declared first, so it is constructed before the player and the scene object and destroyed
  // after them.
  enginetest::WorldReset reset;
  Player player{Player::Settings{10}};  // 0.1 s frames
  std::shared_ptr<SceneObject> object = SceneObject::Create("host");
  Component* host = object->AddComponent<Component>();
  std::vector<std::string> trace;

  void Note(std::string what) { trace.push_back(what + "@" + std::to_string(Time::frameCount)); }
};

TEST_F(RoutineTest, WaitsResumeInTheirPhases) {
  struct Late : Component {
    std::vector<std::string>* trace;
    void OnLateFrame() override { trace->push_back("late@" + std::to_string(Time::frameCount)); }
  };
  // The pointer is set before the first Step, the earliest point at which OnLateFrame can use it.
  object->AddComponent<Late>()->trace = &trace;
  auto routine = [this]() -> Routine {
    Note("begin");
    co_await Wait::NextFrame();
    Note("next");
    co_await Wait::EndOfFrame();
    Note("eof");
    // The wait begins in frame 1. Frames 2, 3 and 4 are 0.1, 0.2 and 0.3 s later, so frame 4 is
    // the first at which 0.25 s have passed.
    co_await Wait::Seconds(0.25);
    Note("seconds");
  };
  host->StartRoutine(routine());
  for (int i = 0; i < 5; ++i) player.Step();
  EXPECT_EQ(trace, (std::vector<std::string>{"begin@0", "next@1", "late@1", "eof@1", "late@2", "late@3",
                                             "seconds@4", "late@4", "late@5"}));
}

TEST_F(RoutineTest, UntilAndOperationAndNestedRoutines) {
  struct Op : AsyncOperation {
    void Done() { Finish(); }
  };
  auto op = std::make_shared<Op>();
  bool flag = false;
  auto child = [this](int n) -> Routine {
    for (int i = 0; i < n; ++i) co_await Wait::NextFrame();
    Note("child");
  };
  auto parent = [&]() -> Routine {
    co_await Wait::Until([&] { return flag; });
    Note("until");
    co_await *op;
    Note("op");
    // The child starts in frame 4, as soon as the operation's wait ends, and its two waits end in
    // frames 5 and 6. The parent goes on in that same frame 6, without losing one to the nesting.
    co_await child(2);
    Note("parent");
  };
  host->StartRoutine(parent());
  player.Step();
  flag = true;
  player.Step();
  player.Step();
  // Finished between frames 3 and 4. Finishing does not resume the waiting routine on the spot;
  // that happens in the next Step, hence op@4.
  op->Done();
  for (int i = 0; i < 4; ++i) player.Step();
  EXPECT_EQ(trace, (std::vector<std::string>{"until@2", "op@4", "child@6", "parent@6"}));
}

TEST_F(RoutineTest, RoutinesEndWithTheirSceneObjectAndCanBeStopped) {
  // The reference parameter is kept in the coroutine's frame as a reference, so the counted
  // variable has to outlive the routine.
  auto counter = [](int& n) -> Routine {
    while (true) {
      ++n;
      co_await Wait::NextFrame();
    }
  };
  int a = 0, b = 0;
  host->StartRoutine(counter(a));
  RoutineId id = host->StartRoutine(counter(b));
  player.Step();
  host->StopRoutine(id);
  player.Step();
  // One count at the start and one for each Step: a reaches 3, while b was stopped after its
  // second.
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 2);
  SceneObject::Destroy(object.get());
  player.Step();
  player.Step();
  EXPECT_EQ(a, 4);  // ran in the frame of the destroy, then ended
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutineDestroyingItsOwnObjectEndsSafely) {
  auto selfDestruct = [this]() -> Routine {
    co_await Wait::NextFrame();
    // The routine is not cut off in the middle: it runs on to its next wait and is never resumed
    // from there. The fixture's shared pointer keeps the object's memory alive meanwhile.
    SceneObject::DestroyImmediate(object.get());
    Note("after");
    co_await Wait::NextFrame();
    Note("never");
  };
  host->StartRoutine(selfDestruct());
  for (int i = 0; i < 3; ++i) player.Step();
  EXPECT_EQ(trace, std::vector<std::string>{"after@1"});
}

TEST_F(RoutineTest, ErrorsReachTheCallerOrTheLog) {
  testsupport::LogCapture log;
  auto failing = []() -> Routine {
    co_await Wait::NextFrame();
    throw std::runtime_error("boom");
  };
  auto caller = [&]() -> Routine {
    try {
      // The exception thrown in frame 1 comes out of this co_await, so the caller can catch it and
      // nothing is logged for it. The routine started directly below has no awaiting caller, and
      // its error goes to the log.
      co_await failing();
    } catch (const std::runtime_error& e) {
      Note(e.what());
    }
  };
  host->StartRoutine(caller());
  host->StartRoutine(failing());
  player.Step();
  EXPECT_EQ(trace, std::vector<std::string>{"boom@1"});
  EXPECT_EQ(log.Lines(LogLevel::Error), std::vector<std::string>{"frame routine failed: boom"});
  EXPECT_EQ(World::Get().RoutineCount(), 0u);
}

// Freed routine frames are reused for later routines; resumes still follow start order, also
// for routines started by a running routine and after a sweep moves the survivors.
TEST_F(RoutineTest, ResumeOrderIsStartOrderAcrossReusedFrames) {
  // The name is taken by value, which puts a copy in the coroutine's frame; a reference to the
  // caller's temporary string would dangle after the first wait.
  auto ticker = [this](std::string name) -> Routine {
    while (true) {
      co_await Wait::NextFrame();
      trace.push_back(name);
    }
  };
  auto nested = [&](std::string name) -> Routine { co_await ticker(name); };
  RoutineId a = host->StartRoutine(ticker("a"));
  RoutineId b = host->StartRoutine(nested("b"));
  host->StartRoutine(ticker("c"));
  RoutineId d = host->StartRoutine(ticker("d"));
  player.Step();
  host->StopRoutine(b);
  host->StopRoutine(d);
  player.Step();  // b and d are swept: their frames are free
  host->StartRoutine(nested("e"));
  host->StartRoutine(ticker("f"));
  auto spawner = [&]() -> Routine {
    co_await Wait::NextFrame();
    host->StartRoutine(ticker("g"));  // joins after the phase
    trace.push_back("spawner");
  };
  host->StartRoutine(spawner());
  // Stopping the first routine in the order makes the survivors close up behind it while e, f and
  // the spawner already stand at the end.
  host->StopRoutine(a);
  trace.clear();
  player.Step();
  player.Step();
  EXPECT_EQ(trace, (std::vector<std::string>{"c", "e", "f", "spawner", "c", "e", "f", "g"}));
}

}  // namespace
