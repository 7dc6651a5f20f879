// Keyframe curves: Hermite values against hand-worked figures, tangents, wrapping, key edits,
// the remembered segment, and the curve as a tween's ease.

#include <cmath>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/anim/AnimationCurve.h"
#include "tween/Ease.h"
#include "tween/Tweens.h"

using engine::AnimationCurve;
using engine::Keyframe;
using engine::WrapMode;

namespace {

// Rising from rest to a slope-2 start and a slope -1 finish over two seconds; and three keys
// at rest, to reach the middle segment.
const AnimationCurve kSloped({{0, 0, 0, 2}, {2, 1, -1, 0}});
// The segments last 1 and 2 seconds, so a lookup that picks the wrong segment or length gives a
// wrong value. With zero tangents only the key values count.
const AnimationCurve kThree({{0, 0, 0, 0}, {1, 2, 0, 0}, {3, -2, 0, 0}});

TEST(AnimationCurveTest, HermiteValuesMatchHandWorkedFigures) {
  struct Case {
    const AnimationCurve* curve;
    float time;
    float expected;
  };
  // With s the share of the segment, dt its length and m the tangents times dt:
  //   v = (2s³-3s²+1)v0 + (s³-2s²+s)m0 + (-2s³+3s²)v1 + (s³-s²)m1
  const Case cases[] = {
      {&kSloped, 0, 0},          {&kSloped, 2, 1},
      {&kSloped, 0.5f, 0.8125f},  // s=.25: .140625·4 + .15625·1 + (-.046875)·(-2)
      {&kSloped, 1, 1.25f},       // s=.5: .125·4 + .5 + (-.125)·(-2)
      {&kSloped, 1.5f, 1.3125f},  // s=.75: .046875·4 + .84375 + (-.140625)·(-2)
      {&kThree, 1, 2},           {&kThree, 0.5f, 1},
      {&kThree, 2, 0},           // the middle of the second segment: halfway between 2 and -2
      {&kThree, 2.5f, -1.375f},  // s=.75: .15625·2 + .84375·(-2)
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.time), c.expected, 1e-5) << "at " << c.time;
}

TEST(AnimationCurveTest, TangentsShapeTheSegmentAndSteppedKeysHold) {
  const AnimationCurve flat({{0, 0, 0, 0}, {1, 1, 0, 0}});
  // The segment lasts one second, so the tangents of 4 enter the formula unscaled.
  const AnimationCurve steep({{0, 0, 0, 4}, {1, 1, 4, 0}});
  EXPECT_LT(flat.Evaluate(0.1f), steep.Evaluate(0.1f));
  EXPECT_GT(steep.Evaluate(0.25f), 0.5f) << "a slope of 4 overshoots the straight line early on";
  EXPECT_NEAR(steep.Evaluate(0.25f), 0.53125f, 1e-5) << ".15625 + .140625·4 - .046875·4";
  // At the middle the two tangent weights are 0.125 and -0.125, so the 4s cancel and both curves
  // give 0.5.
  EXPECT_NEAR(flat.Evaluate(0.5f), steep.Evaluate(0.5f), 1e-5)
      << "equal slopes at both ends cancel at the middle";

  // An infinite tangent cannot go through the Hermite sum, which would turn into infinity or NaN,
  // so such a segment holds its first value instead. One stepped side is enough: the second
  // segment starts with an ordinary out-tangent of 0.
  const AnimationCurve stepped(
      {{0, 1, 0, AnimationCurve::kStepped}, {1, 5, 0, 0}, {2, 3, AnimationCurve::kStepped, 0}});
  EXPECT_EQ(stepped.Evaluate(0.99f), 1);
  // A segment includes its start and not its end, so the value jumps exactly at the key's time.
  EXPECT_EQ(stepped.Evaluate(1), 5);
  EXPECT_EQ(stepped.Evaluate(1.5f), 5) << "an infinite in-tangent of the later key holds too";
  EXPECT_EQ(stepped.Evaluate(2), 3);
}

TEST(AnimationCurveTest, WrapModesBeforeAndAfterTheKeys) {
  struct Case {
    WrapMode mode;
    float before;  // value at -0.5
    float after;   // value at 2.5
  };
  // A straight line from (0, 0) to (2, 4).
  const Case cases[] = {
      {WrapMode::ClampForever, 0, 4},
      {WrapMode::Once, 0, 4},
      {WrapMode::Loop, 3, 1},      // -0.5 is 1.5 into the loop, 2.5 is 0.5
      {WrapMode::PingPong, 1, 3},  // -0.5 mirrors to 0.5, 2.5 to 1.5
  };
  // The line rises by 2 per second, so the value is twice the wrapped time: looping takes -0.5 to
  // 1.5, which gives 3.
  for (const Case& c : cases) {
    AnimationCurve line = AnimationCurve::Linear(0, 0, 2, 4);
    line.preWrapMode = line.postWrapMode = c.mode;
    EXPECT_NEAR(line.Evaluate(-0.5f), c.before, 1e-5) << static_cast<int>(c.mode);
    EXPECT_NEAR(line.Evaluate(2.5f), c.after, 1e-5) << static_cast<int>(c.mode);
    EXPECT_NEAR(line.Evaluate(1), 2, 1e-5);
  }
  AnimationCurve looped = AnimationCurve::Linear(1, 0, 3, 4);
  looped.postWrapMode = WrapMode::Loop;
  // Wrapping counts from the first key at 1 and not from 0: 2003.5 is 2002.5 past it, which leaves
  // 0.5 of a two-second loop, so time 1.5 and value 1. The tolerance is wider because floats are
  // coarser at such times.
  EXPECT_NEAR(looped.Evaluate(3 + 2 * 1000 + 0.5f), 1, 1e-3) << "far wraps stay in the keys";
  EXPECT_EQ(looped.Evaluate(INFINITY), 4) << "no wrap reaches infinity: the end value";
  // A NaN time gives a plain number, here 0, so it does not spread into whatever is animated.
  EXPECT_EQ(looped.Evaluate(NAN), 0);
}

TEST(AnimationCurveTest, ReadyMadeCurvesMatchTheEasesAndKnownValues) {
  const AnimationCurve linear = AnimationCurve::Linear(0, 0, 1, 1);
  const AnimationCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  // Steps of 0.125 are exact in binary, and the bound slightly above 1 makes sure the end point is
  // tested too.
  for (float t = 0; t <= 1.0001f; t += 0.125f) {
    EXPECT_NEAR(linear.Evaluate(t), tween::Evaluate(tween::Ease::Linear, t), 1e-5) << t;
    // With both end slopes 0 the Hermite formula reduces to 3t² - 2t³.
    EXPECT_NEAR(ease.Evaluate(t), t * t * (3 - 2 * t), 1e-5) << t;
  }
  EXPECT_NEAR(ease.Evaluate(0.25f), 0.15625f, 1e-6);
  EXPECT_NEAR(AnimationCurve::EaseInOut(2, 10, 4, 20).Evaluate(3), 15, 1e-5);
  EXPECT_EQ(AnimationCurve::Constant(0, 5, 7).Evaluate(2.5f), 7);
  // A line whose two keys share one time has no slope and is refused.
  EXPECT_THROW(AnimationCurve::Linear(1, 0, 1, 1), std::invalid_argument);
  // A curve without keys gives 0, and one with a single key gives that key's value at any time,
  // even far before it.
  EXPECT_EQ(AnimationCurve().Evaluate(3), 0);
  EXPECT_EQ(AnimationCurve({{4, 9, 0, 0}}).Evaluate(-100), 9);
}

TEST(AnimationCurveTest, AServesAsATweensEase) {
  // The curve is a temporary that is gone after this statement, so the ease has to carry the curve
  // itself.
  tween::EaseCurve ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
  EXPECT_NEAR(ease(0.25f), 0.15625f, 1e-6);
  float value = 0;
  auto t = tween::To<float>([&] { return value; }, [&](float v) { value = v; }, 100.0f, 1.0f);
  // The ease curve ends at 0.5 and not at 1. Half a second in, it gives 0.25, and a quarter of the
  // way to 100 is 25.
  t->SetEase(AnimationCurve::Linear(0, 0, 1, 0.5f));
  auto& controller = tween::Controller::Instance();
  controller.Advance(0.5f, 0.5f);
  EXPECT_NEAR(value, 25, 1e-3) << "halfway, the curve gives a quarter";
  // The controller is shared by the whole process and the tween's lambdas refer to the local
  // value, so the tween is ended before that variable goes away.
  controller.KillAll();
  controller.Advance(0, 0);
}

TEST(AnimationCurveTest, KeysAreAddedMovedAndRemovedInTimeOrder) {
  AnimationCurve curve;
  EXPECT_EQ(curve.AddKey({2, 20, 0, 0}), 0);
  // AddKey returns the index at which the key landed. The earlier time goes in front, so this is 0
  // again.
  EXPECT_EQ(curve.AddKey({0, 0, 0, 0}), 0);
  EXPECT_EQ(curve.AddKey(1, 5), 1);
  EXPECT_EQ(curve.AddKey({1, 7, 0, 0}), -1) << "a key at a taken time is refused";
  EXPECT_EQ(curve.Keys()[1].value, 5);
  // The neighbours at that moment are (0, 0) and (2, 20), and (20 - 0) / (2 - 0) = 10.
  EXPECT_FLOAT_EQ(curve.Keys()[1].inTangent, 10)
      << "the two-number form takes the slope through its neighbours";
  // Moving a key can change its index: the key from time 0 goes to 3, behind the ones at 1 and 2,
  // and the new index is returned.
  EXPECT_EQ(curve.MoveKey(0, {3, 30, 0, 0}), 2);
  EXPECT_EQ(curve.Keys().front().time, 1);
  // Time 2 is taken by another key, so the move is refused with -1 and, as the next line shows, no
  // key is lost.
  EXPECT_EQ(curve.MoveKey(0, {2, 1, 0, 0}), -1);
  EXPECT_EQ(curve.KeyCount(), 3u);
  curve.RemoveKey(1);
  EXPECT_EQ(curve.KeyCount(), 2u);
  EXPECT_EQ(curve.Evaluate(3), 30);
  EXPECT_THROW(curve.RemoveKey(2), std::out_of_range);
  EXPECT_THROW(curve.MoveKey(5, {}), std::out_of_range);
  // The constructor throws on a repeated time, whereas AddKey reports it with -1. A NaN time has
  // no place in the order and throws.
  EXPECT_THROW(AnimationCurve({{1, 0, 0, 0}, {1, 2, 0, 0}}), std::invalid_argument);
  EXPECT_THROW(curve.AddKey({NAN, 0, 0, 0}), std::invalid_argument);

  AnimationCurve bent({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}, {3, 3, 0, 0}});
  // The end keys take the slope to their only neighbour, 1 and 3. The inner ones take it across
  // both: (0 - 0) / 2 = 0 and (3 - 1) / 2 = 1.
  bent.SmoothTangents();
  EXPECT_FLOAT_EQ(bent.Keys()[0].outTangent, 1);
  EXPECT_FLOAT_EQ(bent.Keys()[1].inTangent, 0);
  EXPECT_FLOAT_EQ(bent.Keys()[2].outTangent, 1);
  EXPECT_FLOAT_EQ(bent.Keys()[3].inTangent, 3);
}

TEST(AnimationCurveTest, TheRememberedSegmentNeverChangesAValue) {
  // The fixed seed makes the keys and times the same in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-5, 5), time(-3, 20);
  std::vector<Keyframe> keys;
  for (int i = 0; i < 16; ++i) keys.push_back({i * 1.0f, value(random), value(random), value(random)});
  AnimationCurve curve(keys);
  curve.postWrapMode = WrapMode::PingPong;
  for (int i = 0; i < 2000; ++i) {
    // The first thousand times climb from -2 to about 18 in small steps, the pattern a remembered
    // segment serves. The rest jump about, so the remembered one is often wrong. Both parts also
    // leave the keys' range of 0 to 15.
    const float t = i < 1000 ? i * 0.02f - 2 : time(random);
    // Built anew for each time, so there is no remembered segment to influence the reference
    // value.
    const AnimationCurve fresh = AnimationCurve(keys);
    AnimationCurve freshWrapped = fresh;
    freshWrapped.postWrapMode = WrapMode::PingPong;
    // Compared exactly and without a tolerance: remembering may only shorten the search and must
    // not alter the arithmetic.
    ASSERT_EQ(curve.Evaluate(t), freshWrapped.Evaluate(t)) << "at " << t;
  }
}

}  // namespace
