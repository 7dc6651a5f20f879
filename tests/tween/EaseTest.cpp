// The easing curves at known points, and keyframe curves.

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tween/Ease.h"

using tween::Ease;

// A tween relies on both ends: at 0 it must show its start value and at 1 its end value. A curve
// added to EaseNames is covered by the loop, but the count, 1 + 10 * 3, must then be raised.
TEST(EaseTest, EveryCurveStartsAtZeroAndEndsAtOne) {
  for (const auto& e : tween::EaseNames()) {
    EXPECT_NEAR(tween::Evaluate(e.ease, 0), 0, 1e-5) << e.name;
    EXPECT_NEAR(tween::Evaluate(e.ease, 1), 1, 1e-5) << e.name;
  }
  EXPECT_EQ(tween::EaseNames().size(), 31u) << "linear and ten families of three";
}

TEST(EaseTest, ValuesAtHalfAndQuarter) {
  struct Case {
    Ease ease;
    float at;
    float expected;
  };
  const float s = 1.70158f;
  // An InOut curve squeezes its In curve into the first half: CubicInOut at 0.25 is 0.5 cubed and
  // halved, 0.0625. BounceOut already touches 1 at 1 / 2.75, long before its end.
  const Case cases[] = {
      {Ease::Linear, 0.5f, 0.5f},
      {Ease::SineIn, 0.5f, 1 - std::cos(0.25f * 3.14159265f)},
      {Ease::SineOut, 0.5f, std::sin(0.25f * 3.14159265f)},
      {Ease::SineInOut, 0.5f, 0.5f},
      {Ease::QuadIn, 0.5f, 0.25f},
      {Ease::QuadOut, 0.5f, 0.75f},
      {Ease::QuadInOut, 0.5f, 0.5f},
      {Ease::QuadInOut, 0.25f, 0.125f},
      {Ease::CubicIn, 0.5f, 0.125f},
      {Ease::CubicOut, 0.5f, 0.875f},
      {Ease::CubicInOut, 0.25f, 0.0625f},
      {Ease::QuartIn, 0.5f, 0.0625f},
      {Ease::QuartOut, 0.5f, 0.9375f},
      {Ease::QuartInOut, 0.75f, 1 - 0.0625f / 2},
      {Ease::QuintIn, 0.5f, 0.03125f},
      {Ease::QuintOut, 0.5f, 0.96875f},
      {Ease::QuintInOut, 0.5f, 0.5f},
      {Ease::ExpoIn, 0.5f, 0.03125f},
      {Ease::ExpoOut, 0.5f, 0.96875f},
      {Ease::ExpoInOut, 0.5f, 0.5f},
      {Ease::CircIn, 0.5f, 1 - std::sqrt(0.75f)},
      {Ease::CircOut, 0.5f, std::sqrt(0.75f)},
      {Ease::CircInOut, 0.5f, 0.5f},
      {Ease::BackIn, 0.5f, (s + 1) * 0.125f - s * 0.25f},
      {Ease::BackOut, 0.5f, 1 - ((s + 1) * 0.125f - s * 0.25f)},
      {Ease::BackInOut, 0.5f, 0.5f},
      {Ease::ElasticIn, 0.5f, -std::pow(2.0f, -5.0f) * std::sin((5 - 10.75f) * 2 * 3.14159265f / 3)},
      {Ease::ElasticOut, 0.5f, 1 + std::pow(2.0f, -5.0f) * std::sin((5 - 10.75f) * 2 * 3.14159265f / 3)},
      {Ease::ElasticInOut, 0.5f, 0.5f},
      {Ease::BounceOut, 0.5f, 0.765625f},
      {Ease::BounceIn, 0.5f, 0.234375f},
      {Ease::BounceInOut, 0.5f, 0.5f},
      {Ease::BounceOut, 1 / 2.75f, 1.0f},
  };
  for (const Case& c : cases) {
    // The name serves the failure message; "?" stays if EaseNames lacks the curve.
    const char* name = "?";
    for (const auto& e : tween::EaseNames())
      if (e.ease == c.ease) name = e.name;
    EXPECT_NEAR(tween::Evaluate(c.ease, c.at), c.expected, 1e-4) << name << " at " << c.at;
  }
}

TEST(EaseTest, InOutCurvesAreSymmetric) {
  for (const auto& e : tween::EaseNames()) {
    std::string name = e.name;
    // Shorter names are skipped first, because size() - 5 is unsigned and would wrap, making
    // substr throw out_of_range.
    if (name.size() < 5 || name.substr(name.size() - 5) != "InOut") continue;
    for (float t : {0.1f, 0.3f, 0.45f})
      EXPECT_NEAR(tween::Evaluate(e.ease, t) + tween::Evaluate(e.ease, 1 - t), 1, 1e-4)
          << name << " at " << t;
  }
}

// These curves leave the range 0 to 1, so a tweened value may pass its start or its end: BackIn at
// 0.2 is 2.70158 * 0.008 - 1.70158 * 0.04, about -0.046.
TEST(EaseTest, BackAndElasticOvershoot) {
  EXPECT_LT(tween::Evaluate(Ease::BackIn, 0.2f), 0);
  EXPECT_GT(tween::Evaluate(Ease::BackOut, 0.8f), 1);
  EXPECT_GT(tween::Evaluate(Ease::ElasticOut, 0.1f), 1);
}

// 0.25 lies halfway between (0, 0) and (0.5, 1), giving 0.5; 0.75 lies halfway between (0.5, 1)
// and (1, 0.5), giving 0.75.
TEST(EaseTest, KeyframeCurveJoinsPointsWithLines) {
  auto curve = tween::KeyframeCurve({0, 0.5f, 1}, {0, 1, 0.5f});
  EXPECT_FLOAT_EQ(curve(0), 0);
  EXPECT_FLOAT_EQ(curve(0.25f), 0.5f);
  EXPECT_FLOAT_EQ(curve(0.5f), 1);
  EXPECT_FLOAT_EQ(curve(0.75f), 0.75f);
  EXPECT_FLOAT_EQ(curve(-1), 0) << "flat before the first point";
  EXPECT_FLOAT_EQ(curve(2), 0.5f) << "flat after the last point";
  EXPECT_FLOAT_EQ(curve(std::numeric_limits<float>::quiet_NaN()), 0) << "no share reads as the start";
}

// A curve needs at least one point, as many values as times, and finite times, even when there is
// a single point.
TEST(EaseTest, KeyframeCurveRejectsBadPoints) {
  EXPECT_THROW(tween::KeyframeCurve({}, {}), std::invalid_argument);
  EXPECT_THROW(tween::KeyframeCurve({0, 1}, {0}), std::invalid_argument);
  EXPECT_THROW(tween::KeyframeCurve({std::numeric_limits<float>::quiet_NaN()}, {1}), std::invalid_argument);
  EXPECT_THROW(tween::KeyframeCurve({0, std::numeric_limits<float>::infinity()}, {0, 1}),
               std::invalid_argument);
  // EXPECT_THROW would not look at the text. Equal times are refused too, and the message counts
  // from 1: indices 1 and 2 are reported as times 2 and 3.
  try {
    tween::KeyframeCurve({0, 0.5f, 0.5f}, {0, 1, 2});
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "keyframe times must rise: time 3 is not after time 2");
  }
}
