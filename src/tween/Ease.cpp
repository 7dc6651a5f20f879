/*
 * Maps progress t to eased progress, either by a named curve through Evaluate or by a function
 * that KeyframeCurve builds from points. Most named curves come from a few "in" shapes: the "out"
 * form is 1 - in(1 - t), and InOut joins two half-size copies. Bounce is the exception, as its
 * base shape is the "out" form. Named curves do not clamp t, while a keyframe curve holds its end
 * values outside its times.
 */
#include "tween/Ease.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace tween {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kBack = 1.70158f;  // about a tenth of overshoot
// InOut halves its curve and the overshoot with it; the larger factor brings that back to about a
// tenth.
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas with the same steepness. Since n equals d * d, the first reaches 1 at t = 1 / d.
// The others dip to 0.75, 0.9375 and 0.984375 and meet at 1, so the curve has no jumps: at t = 2 /
// d the second gives 0.25 + 0.75. Changing n or d alone would break the joins.
float BounceOut(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// In-out from an in curve: the in curve on the first half, its mirror on the second.
template <class In>
float InOut(float t, In in) {
  // With in(x) = x * x, t = 0.25 gives 0.25 / 2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875. The
  // halves meet at 0.5 only if in(1) is 1.
  return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

float Pow(float t, int n) {
  float r = 1;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

float PowerIn(float t, int n) {
  return Pow(t, n);
}
float PowerOut(float t, int n) {
  return 1 - Pow(1 - t, n);
}

float ExpoIn(float t) {
  // The power alone would give about 0.001 at t = 0, so the curve would not start at exactly 0.
  return t <= 0 ? 0 : std::pow(2.0f, 10 * t - 10);
}
float CircIn(float t) {
  // The clamp keeps a t beyond 1 from producing the NaN of a negative square root.
  return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
}
float BackIn(float t) {
  // The factors differ by 1, so t = 1 gives 1. In between the curve dips below zero: t = 0.5 gives
  // about -0.088.
  return (kBack + 1) * t * t * t - kBack * t * t;
}
float ElasticIn(float t) {
  // The ends are fixed because the formula gives about -0.0005 at t = 0 and depends on sine
  // rounding at t = 1.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return -std::pow(2.0f, 10 * t - 10) * std::sin((t * 10 - 10.75f) * (2 * kPi / 3));
}

}  // namespace

// Built on first use and kept for the program's lifetime. A new Ease needs an entry here as well
// as a case in Evaluate.
const std::vector<EaseName>& EaseNames() {
  static const std::vector<EaseName> names = {
      {Ease::Linear, "Linear"},           {Ease::SineIn, "SineIn"},
      {Ease::SineOut, "SineOut"},         {Ease::SineInOut, "SineInOut"},
      {Ease::QuadIn, "QuadIn"},           {Ease::QuadOut, "QuadOut"},
      {Ease::QuadInOut, "QuadInOut"},     {Ease::CubicIn, "CubicIn"},
      {Ease::CubicOut, "CubicOut"},       {Ease::CubicInOut, "CubicInOut"},
      {Ease::QuartIn, "QuartIn"},         {Ease::QuartOut, "QuartOut"},
      {Ease::QuartInOut, "QuartInOut"},   {Ease::QuintIn, "QuintIn"},
      {Ease::QuintOut, "QuintOut"},       {Ease::QuintInOut, "QuintInOut"},
      {Ease::ExpoIn, "ExpoIn"},           {Ease::ExpoOut, "ExpoOut"},
      {Ease::ExpoInOut, "ExpoInOut"},     {Ease::CircIn, "CircIn"},
      {Ease::CircOut, "CircOut"},         {Ease::CircInOut, "CircInOut"},
      {Ease::BackIn, "BackIn"},           {Ease::BackOut, "BackOut"},
      {Ease::BackInOut, "BackInOut"},     {Ease::ElasticIn, "ElasticIn"},
      {Ease::ElasticOut, "ElasticOut"},   {Ease::ElasticInOut, "ElasticInOut"},
      {Ease::BounceIn, "BounceIn"},       {Ease::BounceOut, "BounceOut"},
      {Ease::BounceInOut, "BounceInOut"},
  };
  return names;
}

float Evaluate(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::SineIn:
      return 1 - std::cos(t * kPi / 2);
    case Ease::SineOut:
      return std::sin(t * kPi / 2);
    case Ease::SineInOut:
      return (1 - std::cos(t * kPi)) / 2;
    case Ease::QuadIn:
      return t * t;
    case Ease::QuadOut:
      return 1 - (1 - t) * (1 - t);
    case Ease::QuadInOut:
      return InOut(t, [](float x) { return x * x; });
    case Ease::CubicIn:
      return PowerIn(t, 3);
    case Ease::CubicOut:
      return PowerOut(t, 3);
    case Ease::CubicInOut:
      return InOut(t, [](float x) { return PowerIn(x, 3); });
    case Ease::QuartIn:
      return PowerIn(t, 4);
    case Ease::QuartOut:
      return PowerOut(t, 4);
    case Ease::QuartInOut:
      return InOut(t, [](float x) { return PowerIn(x, 4); });
    case Ease::QuintIn:
      return PowerIn(t, 5);
    case Ease::QuintOut:
      return PowerOut(t, 5);
    case Ease::QuintInOut:
      return InOut(t, [](float x) { return PowerIn(x, 5); });
    case Ease::ExpoIn:
      return ExpoIn(t);
    case Ease::ExpoOut:
      return 1 - ExpoIn(1 - t);
    case Ease::ExpoInOut:
      return InOut(t, ExpoIn);
    case Ease::CircIn:
      return CircIn(t);
    case Ease::CircOut:
      return 1 - CircIn(1 - t);
    case Ease::CircInOut:
      return InOut(t, CircIn);
    case Ease::BackIn:
      return BackIn(t);
    case Ease::BackOut:
      return 1 - BackIn(1 - t);
    case Ease::BackInOut:
      return InOut(t, [](float x) { return (kBackInOut + 1) * x * x * x - kBackInOut * x * x; });
    case Ease::ElasticIn:
      return ElasticIn(t);
    case Ease::ElasticOut:
      return 1 - ElasticIn(1 - t);
    case Ease::ElasticInOut:
      return InOut(t, ElasticIn);
    case Ease::BounceIn:
      return 1 - BounceOut(1 - t);
    case Ease::BounceOut:
      return BounceOut(t);
    case Ease::BounceInOut:
      return InOut(t, [](float x) { return 1 - BounceOut(1 - x); });
  }
  // Reached only by a value outside the cases above, which then acts as Linear.
  return t;
}

EaseCurve KeyframeCurve(std::vector<float> times, std::vector<float> values) {
  if (times.empty() || times.size() != values.size())
    throw std::invalid_argument("keyframes need as many values as times, and at least one (got " +
                                std::to_string(times.size()) + " times and " + std::to_string(values.size()) +
                                " values)");
  // Checking the two ends is enough: times that rise strictly between finite ends are finite too.
  if (!std::isfinite(times.front()) || !std::isfinite(times.back()))
    throw std::invalid_argument("keyframe times must be finite numbers");
  // Equal times are refused because the curve divides by their difference, and the negated
  // comparison refuses NaN as well. The message counts from 1.
  for (size_t i = 1; i < times.size(); ++i)
    if (!(times[i] > times[i - 1]))
      throw std::invalid_argument("keyframe times must rise: time " + std::to_string(i + 1) +
                                  " is not after time " + std::to_string(i));
  // The curve owns its points, so it can outlive this call. A single keyframe gives a constant.
  return [times = std::move(times), values = std::move(values)](float t) {
    if (!(t > times.front())) return values.front();  // NaN too: no segment holds it
    if (t >= times.back()) return values.back();
    // Finds the first time after t; the two checks above keep i between 1 and the last index. With
    // times 0, 1, 3 and values 0, 10, 20, t = 2 gives i = 2, a share of 0.5 and the result 15.
    size_t i = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), t) - times.begin());
    float share = (t - times[i - 1]) / (times[i] - times[i - 1]);
    return values[i - 1] + (values[i] - values[i - 1]) * share;
  };
}

}  // namespace tween
