// Single tweens: timing, loops, relative and speed-based ends, callbacks and controls.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "TweenFixture.h"
#include "tween/Tweens.h"

using namespace tween;

namespace {

using TweenTest = tweentest::TweenFixture;

// Steps tweens through hand-made frames and compares the bound float, the tween's state and its
// callback counts afterwards. Linear ties each tween to the one shared value, so an earlier tween
// must be finished or dead before a later one's value is checked, and a test resets value where
// the next start matters. Step lengths are multiples of an eighth of a second, which floats hold
// exactly, so the expected positions can be worked out by hand.
TEST_F(TweenTest, DelayThenDurationThenComplete) {
  auto t = Linear(10, 1);
  t->SetDelay(0.5f);
  int completes = 0;
  t->OnComplete([&] { ++completes; });
  Step(0.25f, 2);
  EXPECT_EQ(value, 0) << "still in the delay";
  // 0.75 s have passed, 0.5 of them in the delay, so a quarter of the 1 s run shows: 2.5.
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 2.5f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 7.5f);
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 10) << "clamped at the end";
  EXPECT_EQ(completes, 1);
  EXPECT_TRUE(t->IsKilled()) << "auto-kill after completion";
  Step(0.5f);
  EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, ANewDelayWaitsOnlyOnTheNextRestart) {
  auto t = Linear(10, 1);
  Step(0.25f);
  t->SetDelay(1);
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 5) << "a running tween keeps going";
  t->Restart();
  // Restart puts value back from 5 to 0 and the new 1 s delay now counts: this frame uses half of
  // it, and the next one ends 0.25 s past it.
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 0);
  Step(0.75f);
  EXPECT_FLOAT_EQ(value, 2.5f);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  auto t = Linear(10, 1);
  t->SetDelay(0.5f);
  // Changed after the tween is made but before its delay ends, so the run goes from 6 to 10 and
  // shows 8 halfway; a start read at creation would give 5.
  value = 6;
  Step(0.5f);
  EXPECT_FLOAT_EQ(t->StartValue(), 6);
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 8);
}

TEST_F(TweenTest, LoopKinds) {
  struct Case {
    LoopType type;
    std::vector<float> expected;  // after each quarter-second frame
  };
  // Each loop lasts two frames. Yoyo runs its second loop from 10 back to 0, while Incremental
  // starts it at 10 and adds another 10.
  const Case cases[] = {
      {LoopType::Restart, {5, 0, 5, 10}},  // the end of loop one shows as the start of loop two
      {LoopType::Yoyo, {5, 10, 5, 0}},
      {LoopType::Incremental, {5, 10, 15, 20}},
  };
  for (const Case& c : cases) {
    // The previous case left its last value here, and the next tween would take that as its start.
    value = 0;
    auto t = Linear(10, 0.5f);
    t->SetLoops(2, c.type);
    int loops = 0;
    t->OnLoop([&] { ++loops; });
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
      Step(0.25f);
      seen.push_back(value);
    }
    EXPECT_EQ(seen, c.expected) << static_cast<int>(c.type);
    EXPECT_EQ(loops, 2);
    EXPECT_TRUE(t->IsComplete());
  }
}

TEST_F(TweenTest, EndlessLoopsNeverComplete) {
  auto t = Linear(1, 0.5f);
  t->SetLoops(-1, LoopType::Yoyo);
  // 41 frames make 10.25 s, or 20.5 loops; the loop under way has the even index 20, so it runs
  // forward and stands at 0.5.
  Step(0.25f, 41);
  EXPECT_FALSE(t->IsComplete());
  EXPECT_EQ(t->CompletedLoops(), 20);
  EXPECT_FLOAT_EQ(value, 0.5f);
  t->Complete();
  EXPECT_FALSE(t->IsComplete()) << "an endless tween cannot complete";
}

TEST_F(TweenTest, ALongFrameCrossesSeveralLoops) {
  auto t = Linear(10, 0.5f);
  t->SetLoops(3, LoopType::Incremental);
  int loops = 0;
  t->OnLoop([&] { ++loops; });
  Step(1.25f);
  EXPECT_EQ(loops, 2);
  EXPECT_FLOAT_EQ(value, 25);
}

TEST_F(TweenTest, AHugeStepEndsOnlyTheLastLoopsOneByOne) {
  auto endless = Linear(1, 0.25f);
  endless->SetLoops(-1, LoopType::Yoyo);
  int loops = 0;
  endless->OnLoop([&] { ++loops; });
  Step(1000.125f);  // 4000 loops and half of the next
  EXPECT_EQ(endless->CompletedLoops(), 4000);
  // All 4000 loops are counted but only 1000 are reported, which bounds the callbacks run in this
  // one frame.
  EXPECT_EQ(loops, 1000);
  EXPECT_FLOAT_EQ(value, 0.5f);
  endless->Kill();

  value = 0;
  auto counted = Linear(10, 0.01f);
  counted->SetLoops(5000, LoopType::Incremental);
  // The 5000 loops need about 50 s, so this frame ends them all; the increments of loops passed in
  // bulk must still add up to 5000 times 10.
  Step(1000);
  EXPECT_TRUE(counted->IsComplete());
  EXPECT_FLOAT_EQ(value, 50000);

  // Absurd but finite time scales: the step still ends.
  auto racing = Linear(1, 0.001f);
  racing->SetLoops(-1, LoopType::Yoyo).SetTimeScale(3e38f);
  // Each scale fits a float, whose limit is about 3.4e38, but their product does not. TearDown
  // sets the controller's scale back to 1.
  Controller::Instance().SetTimeScale(3e38f);
  Step(1, 3);  // the later frames too, once the count has no room left
  EXPECT_FALSE(racing->IsComplete());
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_THROW(racing->SetTimeScale(std::numeric_limits<float>::infinity()), std::invalid_argument);
  EXPECT_THROW(Controller::Instance().SetTimeScale(std::numeric_limits<float>::infinity()),
               std::invalid_argument);
}

TEST_F(TweenTest, RelativeAndFromAndSpeedBased) {
  value = 3;
  auto rel = Linear(4, 1);
  rel->SetRelative(true);
  Step(1);
  EXPECT_FLOAT_EQ(value, 7);

  auto from = Linear(10, 1);
  from->From(20);
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 15);
  Step(0.5f);

  value = 0;
  auto speed = Linear(6, 2);  // 2 units a second over 6 units: 3 s
  speed->SetSpeedBased(true);
  Step(1);
  EXPECT_FLOAT_EQ(value, 2);
  EXPECT_FLOAT_EQ(speed->Duration(), 3);
  Step(2);
  EXPECT_TRUE(speed->IsComplete());
}

TEST_F(TweenTest, VectorAndColourValues) {
  engine::Vector2 v2;
  engine::Color c{1, 1, 1, 1};
  // The returned pointer is dropped at once and the tween still plays, so the controller must keep
  // it alive.
  To<engine::Vector2>([&] { return v2; }, [&](engine::Vector2 v) { v2 = v; }, {4, -4}, 1)
      ->SetEase(Ease::Linear);
  To<engine::Color>([&] { return c; }, [&](engine::Color v) { c = v; }, {0, 0, 1, 0}, 1)
      ->SetEase(Ease::Linear);
  Step(0.25f);
  EXPECT_EQ(v2, (engine::Vector2{1, -1}));
  EXPECT_EQ(c, (engine::Color{0.75f, 0.75f, 1, 0.75f}));
}

TEST_F(TweenTest, CustomEaseCurves) {
  auto t = Linear(10, 1);
  t->SetEase([](float s) { return s * s; });
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 2.5f);
  // The new curve takes over at the time already reached: at 0.75 it peaks at 1, giving 10, and at
  // the end it returns 0, so completion shows the curve's last value rather than the tween's end
  // value.
  t->SetEase(KeyframeCurve({0, 0.75f, 1}, {0, 1, 0}));
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 10);
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 0);
}

TEST_F(TweenTest, PauseResumeRewindRestartComplete) {
  auto t = Linear(10, 1);
  // Without this, Complete below would kill the tween before the last Restart.
  t->SetAutoKill(false);
  Step(0.25f);
  t->Pause();
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 2.5f);
  EXPECT_FALSE(t->IsPlaying());
  t->Resume();
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 5);
  t->Rewind();
  EXPECT_FLOAT_EQ(value, 0) << "rewind shows the start";
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 0) << "and leaves the tween paused";
  t->Restart();
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 2.5f);
  int completes = 0;
  t->OnComplete([&] { ++completes; });
  t->Complete();
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_EQ(completes, 1);
  EXPECT_FALSE(t->IsKilled()) << "no auto-kill";
  t->Restart();
  Step(0.5f);
  EXPECT_FLOAT_EQ(value, 5) << "a completed tween without auto-kill restarts";
}

TEST_F(TweenTest, CallbacksInOrder) {
  std::vector<std::string> trace;
  auto t = Linear(1, 0.5f);
  t->SetLoops(2);
  t->OnStart([&] { trace.push_back("start"); })
      .OnStep([&] { trace.push_back("step"); })
      .OnLoop([&] { trace.push_back("loop"); })
      .OnComplete([&] { trace.push_back("complete"); })
      .OnKill([&] { trace.push_back("kill"); });
  // Frame by frame: start and step; loop and step; step; loop, step, complete and kill. A loop end
  // is thus reported before the step of the same frame.
  Step(0.25f, 4);
  EXPECT_EQ(trace, (std::vector<std::string>{"start", "step", "loop", "step", "step", "loop", "step",
                                             "complete", "kill"}));
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
  auto t = Linear(10, 1);
  Step(0.25f);
  t->Kill(true);
  EXPECT_FLOAT_EQ(value, 10);
  EXPECT_TRUE(t->IsKilled());
  auto u = Linear(20, 1);
  Step(0.25f);
  u->Kill();
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 12.5f) << "a plain kill leaves the value where it was";
}

TEST_F(TweenTest, KillDuringCallbacks) {
  // Each tween kills itself or another from one of its callbacks; nothing runs after a kill.
  float other = 0;
  auto victim = To<float>([&] { return other; }, [&](float v) { other = v; }, 10, 1);
  std::shared_ptr<FloatTween> self = Linear(10, 1);
  int steps = 0;
  self->OnStep([&] {
    ++steps;
    self->Kill();
    victim->Kill();
  });
  int victimKills = 0;
  victim->OnKill([&] { ++victimKills; });
  Step(0.25f, 3);
  EXPECT_EQ(steps, 1);
  EXPECT_EQ(victimKills, 1);

  auto killer = Linear(1, 0.25f);
  // KillAll also hits the killer, which is about to be auto-killed for completing; its kill
  // callback must still run only once.
  killer->OnComplete([&] { Controller::Instance().KillAll(); });
  auto bystander = Linear(5, 10);
  int made = 0;
  killer->OnKill([&] {
    ++made;
    Linear(0, 1);  // making a tween from a kill callback
  });
  Step(0.25f);
  EXPECT_TRUE(bystander->IsKilled());
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Controller::Instance().ActiveCount(), 1) << "the tween made in the callback lives";
  Step(0.25f);
  EXPECT_EQ(Controller::Instance().PlayingCount(), 1);
}

TEST_F(TweenTest, ASetterThatKillsItsTweenStopsIt) {
  std::shared_ptr<FloatTween> t;
  int sets = 0;
  // The setter reads t through a reference, so it must not run before To returns; its first call
  // comes in Step.
  t = To<float>([] { return 0.0f; },
                [&](float) {
                  ++sets;
                  t->Kill();
                },
                1, 1);
  bool completed = false;
  t->OnComplete([&] { completed = true; });
  Step(2);
  EXPECT_EQ(sets, 1);
  EXPECT_FALSE(completed);
}

TEST_F(TweenTest, BadSettingsAreRefused) {
  EXPECT_THROW(Linear(1, -1), std::invalid_argument);
  EXPECT_THROW(To<float>(
                   nullptr, [](float) {}, 1, 1),
               std::invalid_argument);
  EXPECT_THROW(To<float>([] { return 0.0f; }, std::function<void(float)>(), 1, 1), std::invalid_argument)
      << "an empty setter";
  auto t = Linear(1, 1);
  EXPECT_THROW(t->SetLoops(0), std::invalid_argument);
  EXPECT_THROW(t->SetLoops(-2), std::invalid_argument);
  EXPECT_THROW(t->SetDelay(-0.5f), std::invalid_argument);
  EXPECT_THROW(t->SetEase(EaseCurve{}), std::invalid_argument);
}

TEST_F(TweenTest, ZeroDurationCompletesOnItsFirstFrame) {
  auto t = Linear(3, 0);
  Step(0.25f);
  EXPECT_FLOAT_EQ(value, 3);
  EXPECT_TRUE(t->IsComplete());
  auto endless = Linear(4, 0);
  endless->SetLoops(-1);
  // No duration divides these frames into loops, so each frame counts as one; looping until the
  // time ran out would never end.
  Step(0.25f, 3);
  EXPECT_EQ(endless->CompletedLoops(), 3) << "an empty endless tween loops once a frame";
}

}  // namespace
