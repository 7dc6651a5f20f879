#pragma once
// Easing: how a tween's progress (0 at its start, 1 at its end) maps onto the share of the
// change applied. The named curves are the usual families, each in, out and in-out; a custom
// curve is any function of progress, or keyframes joined by straight lines.

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tween {

enum class Ease : uint8_t {
  Linear,
  SineIn,
  SineOut,
  SineInOut,
  QuadIn,
  QuadOut,
  QuadInOut,
  CubicIn,
  CubicOut,
  CubicInOut,
  QuartIn,
  QuartOut,
  QuartInOut,
  QuintIn,
  QuintOut,
  QuintInOut,
  ExpoIn,
  ExpoOut,
  ExpoInOut,
  CircIn,
  CircOut,
  CircInOut,
  BackIn,
  BackOut,
  BackInOut,
  ElasticIn,
  ElasticOut,
  ElasticInOut,
  BounceIn,
  BounceOut,
  BounceInOut,
};

// Every value of Ease with its name, in declaration order (for bindings and tests).
struct EaseName {
  Ease ease;
  const char* name;
};
const std::vector<EaseName>& EaseNames();

// The eased share at progress t in [0, 1]. Back and elastic leave [0, 1] on the way; every
// curve gives 0 at 0 and 1 at 1.
float Evaluate(Ease ease, float t);

using EaseCurve = std::function<float(float)>;

// A curve through (time, value) points, straight between them and flat outside them. Times
// must rise strictly; throws std::invalid_argument otherwise or when there is no point.
EaseCurve KeyframeCurve(std::vector<float> times, std::vector<float> values);

}  // namespace tween
