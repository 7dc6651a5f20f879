// Sequences: placing tweens and callbacks in time, loops over the whole timeline, and
// callbacks that kill or restart what is playing.

#include <string>
#include <vector>

#include "TweenFixture.h"
#include "tween/Tweens.h"

using namespace tween;

namespace {

// Tweens write the two floats and callbacks append to the trace. The lambdas refer to these
// members directly or through the fixture, so none of them may run after the fixture is gone.
class SequenceTest : public tweentest::TweenFixture {
 protected:
  float a = 0, b = 0;
  std::vector<std::string> trace;

  // MakeTo builds a tween without handing it to the controller, leaving it free to be placed in a
  // sequence. v is read through a reference, so a later tween can start from what an earlier one
  // left.
  static std::shared_ptr<FloatTween> Of(float& v, float end, float seconds) {
    auto t = MakeTo<float>([&v] { return v; }, [&v](float x) { v = x; }, end, seconds);
    t->SetEase(Ease::Linear);
    return t;
  }
  Tween::Callback Note(std::string what) {
    return [this, what] { trace.push_back(what); };
  }
};

TEST_F(SequenceTest, AppendJoinInsertAndIntervalsPlaceTweensInTime) {
  auto s = NewSequence();
  // Append goes to the end of the timeline, Join to the start of the last appended tween and
  // Insert to a given time. Neither Join nor Insert reaches past the end here, so the duration is
  // 1 + 0.5 + 1.
  s->Append(Of(a, 10, 1))             // a: 0..1
      .Join(Of(b, 4, 0.5f))           // b: 0..0.5
      .AppendInterval(0.5f)           // gap: 1..1.5
      .Append(Of(a, 0, 1))            // a: 1.5..2.5, from 10 back to 0
      .Insert(0.5f, Of(b, 8, 0.5f));  // b: 0.5..1, from 4 on to 8
  EXPECT_FLOAT_EQ(s->Duration(), 2.5f);
  Step(0.25f);
  EXPECT_FLOAT_EQ(a, 2.5f);
  EXPECT_FLOAT_EQ(b, 2);
  Step(0.5f);  // 0.75
  EXPECT_FLOAT_EQ(a, 7.5f);
  EXPECT_FLOAT_EQ(b, 6);
  Step(0.5f);  // 1.25, in the gap
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 8);
  Step(0.75f);  // 2.0
  EXPECT_FLOAT_EQ(a, 5);
  Step(0.5f);
  EXPECT_FLOAT_EQ(a, 0);
  EXPECT_TRUE(s->IsComplete());
}

TEST_F(SequenceTest, CallbacksRunWhenTheirTimeIsPassed) {
  auto s = NewSequence();
  s->AppendCallback(Note("at 0"))
      .Append(Of(a, 1, 1))
      .InsertCallback(0.5f, Note("at 0.5"))
      .AppendCallback(Note("at end"));
  s->OnComplete(Note("complete"));
  Step(0.25f);
  EXPECT_EQ(trace, std::vector<std::string>{"at 0"});
  Step(1.0f);  // a long frame passes two callbacks at once
  EXPECT_EQ(trace, (std::vector<std::string>{"at 0", "at 0.5", "at end", "complete"}));
}

TEST_F(SequenceTest, ACallbackRunsBeforeATweenThatStartsWithIt) {
  auto s = NewSequence();
  auto t = Of(a, 1, 1);
  t->OnStart(Note("tween start"));
  s->AppendCallback(Note("callback")).Append(t);
  Step(0.25f);
  EXPECT_EQ(trace, (std::vector<std::string>{"callback", "tween start"}));
}

TEST_F(SequenceTest, RestartAndYoyoLoopsOfTheWholeTimeline) {
  auto s = NewSequence();
  s->Append(Of(a, 10, 0.5f)).Append(Of(b, 10, 0.5f)).InsertCallback(0.75f, Note("cb"));
  s->SetLoops(2, LoopType::Restart);
  Step(0.75f);
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 5);
  Step(0.5f);  // 0.25 into loop two: both back at their starts, then a moves again
  EXPECT_FLOAT_EQ(a, 5);
  EXPECT_FLOAT_EQ(b, 0);
  Step(0.75f);
  EXPECT_TRUE(s->IsComplete());
  EXPECT_EQ(trace, (std::vector<std::string>{"cb", "cb"})) << "once a loop";

  // The first sequence left both at 10, and the new tweens take their start from the variables.
  a = b = 0;
  trace.clear();
  auto y = NewSequence();
  y->Append(Of(a, 10, 0.5f)).Append(Of(b, 10, 0.5f)).InsertCallback(0.75f, Note("cb"));
  y->SetLoops(2, LoopType::Yoyo);
  Step(1.25f);  // on the way back, 0.75 from the start
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 5);
  Step(0.5f);  // 0.25
  EXPECT_FLOAT_EQ(a, 5);
  EXPECT_FLOAT_EQ(b, 0);
  Step(0.25f);
  EXPECT_FLOAT_EQ(a, 0);
  EXPECT_EQ(trace, std::vector<std::string>{"cb"}) << "callbacks run going forward only";
}

TEST_F(SequenceTest, DelayedTweensInsideASequence) {
  auto s = NewSequence();
  auto t = Of(a, 10, 1);
  t->SetDelay(0.5f);
  s->Append(t).AppendCallback(Note("after"));
  EXPECT_FLOAT_EQ(s->Duration(), 1.5f);
  Step(0.5f);
  EXPECT_EQ(a, 0);
  Step(0.5f);
  EXPECT_FLOAT_EQ(a, 5);
  Step(0.5f);
  EXPECT_EQ(trace, std::vector<std::string>{"after"});
}

TEST_F(SequenceTest, NestedSequences) {
  // Made directly, inner is not handed to the controller, and outer drives it. At 1.5 s it is 1 s
  // in, where a peaks at 4.
  auto inner = std::make_shared<Sequence>();
  inner->Append(Of(a, 4, 1)).Append(Of(a, 0, 1));
  auto outer = NewSequence();
  outer->Append(Of(b, 1, 0.5f)).Append(inner);
  Step(1.5f);
  EXPECT_FLOAT_EQ(b, 1);
  EXPECT_FLOAT_EQ(a, 4);
  Step(0.5f);
  EXPECT_FLOAT_EQ(a, 2);
}

TEST_F(SequenceTest, KillingTheSequenceFromItsOwnCallbackStopsThePass) {
  auto s = NewSequence();
  // One step covers the whole timeline, so the kill lands in a pass that still has b and "late"
  // ahead. s is captured by reference; a copy would make the sequence own itself through its
  // callback.
  s->Append(Of(a, 1, 0.5f))
      .AppendCallback([&] { s->Kill(); })
      .Append(Of(b, 1, 0.5f))
      .AppendCallback(Note("late"));
  Step(2);
  EXPECT_TRUE(s->IsKilled());
  EXPECT_EQ(b, 0) << "nothing after the kill ran";
  EXPECT_TRUE(trace.empty());
  Step(0.25f);  // the controller lets it go without trouble
  EXPECT_EQ(Controller::Instance().ActiveCount(), 0);
}

TEST_F(SequenceTest, KillAllAndRestartFromInsideAPass) {
  auto s = NewSequence();
  auto t = Of(a, 1, 1);
  // KillAll is called by a tween inside the sequence while the sequence is advancing it, and it
  // must stop the pass before the callback at 1 s.
  t->OnStep([] { Controller::Instance().KillAll(); });
  s->Append(t).AppendCallback(Note("never"));
  Step(2);
  EXPECT_TRUE(s->IsKilled());
  EXPECT_TRUE(trace.empty());

  int restarts = 0;
  auto r = NewSequence();
  r->Append(Of(b, 10, 1)).InsertCallback(0.5f, [&] {
    // Without the count, every pass over 0.5 would restart the sequence and b would not get beyond
    // its middle.
    if (++restarts == 1) r->Restart();
  });
  Step(0.75f);
  EXPECT_EQ(restarts, 1);
  // The rest of the 0.75 s step was dropped at the restart: had its 0.25 s been played, b would
  // now be at 5.
  Step(0.25f);
  EXPECT_FLOAT_EQ(b, 2.5f) << "played again from the start";
}

TEST_F(SequenceTest, TweensThatCannotBePlacedAreRefused) {
  auto s = NewSequence();
  EXPECT_THROW(s->Append(nullptr), std::invalid_argument);
  auto endless = Of(a, 1, 1);
  endless->SetLoops(-1);
  EXPECT_THROW(s->Append(endless), std::logic_error);
  auto speed = Of(a, 1, 1);
  speed->SetSpeedBased(true);
  EXPECT_THROW(s->Append(speed), std::logic_error);
  auto placed = Of(a, 1, 1);
  s->Append(placed);
  EXPECT_THROW(NewSequence()->Append(placed), std::logic_error);
  EXPECT_THROW(s->Append(s), std::logic_error);
  auto started = To<float>([] { return 0.0f; }, [](float) {}, 1, 1);
  // This step starts both the tween made by To, which the controller runs, and s itself; the
  // refusals below depend on it.
  Step(0.25f);
  EXPECT_THROW(NewSequence()->Append(started), std::logic_error);
  EXPECT_THROW(s->Append(Of(a, 1, 1)), std::logic_error) << "the sequence has started";
  EXPECT_THROW(placed->SetDelay(1), std::logic_error);
}

TEST_F(SequenceTest, RewindShowsTheStartAndCompleteTheEnd) {
  auto s = NewSequence();
  s->Append(Of(a, 10, 1)).Append(Of(b, 10, 1)).AppendCallback(Note("end"));
  s->SetAutoKill(false);
  Step(1.5f);
  s->Rewind();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // The callback sits at 2 s, past the 1.5 s step, so its single trace entry comes from Complete.
  s->Complete();
  EXPECT_FLOAT_EQ(a, 10);
  EXPECT_FLOAT_EQ(b, 10);
  EXPECT_EQ(trace, std::vector<std::string>{"end"});
}

}  // namespace
