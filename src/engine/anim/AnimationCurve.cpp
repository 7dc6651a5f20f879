// Keyframe curves: sorting, wrapping and cubic Hermite evaluation.

#include "engine/anim/AnimationCurve.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

// Compares times alone, so two keys at one time count as equivalent whatever their values, which
// the duplicate checks below build on.
bool EarlierKey(const Keyframe& a, const Keyframe& b) {
  return a.time < b.time;
}

// Infinite tangents pass because they mark stepped keys. A NaN time must be refused before any
// sorting or searching, since it has no place in an ordering.
void CheckFinite(const Keyframe& key) {
  if (!std::isfinite(key.time) || !std::isfinite(key.value) || std::isnan(key.inTangent) ||
      std::isnan(key.outTangent))
    throw std::invalid_argument("a keyframe needs a finite time and value and numeric tangents (key at " +
                                std::to_string(key.time) + ")");
}

// x modulo m, in [0, m).
float PositiveModulo(float x, float m) {
  // fmod keeps the sign of x: for x = -0.5 and m = 2 it gives -0.5, which is lifted to 1.5.
  float r = std::fmod(x, m);
  return r < 0 ? r + m : r;
}

// Needs two different times; the curve never holds two keys at one time.
float Slope(const Keyframe& a, const Keyframe& b) {
  return (b.value - a.value) / (b.time - a.time);
}

AnimationCurve TwoKeys(float t0, float v0, float t1, float v1, float tangent) {
  // Written as a negation so that a NaN time is refused too.
  if (!(t0 < t1)) throw std::invalid_argument("a two-key curve needs its start time before its end time");
  return AnimationCurve({{t0, v0, tangent, tangent}, {t1, v1, tangent, tangent}});
}

}  // namespace

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {
  for (const Keyframe& key : keys_) CheckFinite(key);
  // The finite check has to come first, as the sort needs comparable times. Once sorted, equal
  // times are neighbours, so one pass over adjacent pairs finds each duplicate.
  std::stable_sort(keys_.begin(), keys_.end(), EarlierKey);
  for (size_t i = 1; i < keys_.size(); ++i)
    if (keys_[i].time == keys_[i - 1].time)
      throw std::invalid_argument("two keyframes share the time " + std::to_string(keys_[i].time));
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // With t0 equal to t1 this division yields infinity or NaN, but TwoKeys throws before it uses
  // the slope.
  return TwoKeys(t0, v0, t1, v1, (v1 - v0) / (t1 - t0));
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  return TwoKeys(t0, v0, t1, v1, 0);
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  return TwoKeys(t0, value, t1, value, 0);
}

// Maps a time into the key range; needs at least two keys, so that span is above 0. The end time
// itself is returned unchanged, so a looping curve shows its last key there and not its first. For
// keys from 0 to 2, time 2.5 becomes 0.5 under Loop and 1.5 under PingPong.
float AnimationCurve::Wrapped(float time) const {
  const float start = keys_.front().time, end = keys_.back().time, span = end - start;
  const bool before = time < start;
  if (!before && time <= end) return time;
  // fmod of an infinite time is NaN, so such times hold the end value in every wrap mode.
  if (std::isinf(time)) return before ? start : end;
  switch (before ? preWrapMode : postWrapMode) {
    case WrapMode::Loop:
      return start + PositiveModulo(time - start, span);
    case WrapMode::PingPong: {
      float u = PositiveModulo(time - start, 2 * span);
      return start + (u > span ? 2 * span - u : u);
    }
    case WrapMode::Once:
    case WrapMode::ClampForever:
      break;
  }
  return before ? start : end;
}

size_t AnimationCurve::SegmentOf(float time) const {
  // With fewer than two keys this subtraction would wrap around; Evaluate returns earlier in those
  // cases.
  const size_t last = keys_.size() - 2;  // the last segment starts there
  auto fits = [&](size_t i) { return keys_[i].time <= time && (time < keys_[i + 1].time || i == last); };
  // Keys may have been added or removed since the segment was remembered, so it is clamped and
  // tested again before use.
  size_t s = std::min(segment_, last);
  if (fits(s)) return s;
  if (s < last && fits(s + 1)) return segment_ = s + 1;
  // Finds the first key later than time; the key before it starts the segment. For keys at 0, 1
  // and 2, time 1 gives segment 1, and time 2 gives 2, clamped to segment 1.
  auto after = std::upper_bound(keys_.begin(), keys_.end(), time,
                                [](float t, const Keyframe& k) { return t < k.time; });
  size_t i = static_cast<size_t>(after - keys_.begin());
  return segment_ = std::min(i == 0 ? 0 : i - 1, last);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0;
  if (keys_.size() == 1 || std::isnan(time)) return keys_.front().value;
  time = Wrapped(time);
  const size_t segment = SegmentOf(time);
  const Keyframe& a = keys_[segment];
  const Keyframe& b = keys_[segment + 1];
  // Comes before the stepped test, so that the last key's own value is reached even when its
  // segment is stepped.
  if (time >= b.time) return b.value;
  if (std::isinf(a.outTangent) || std::isinf(b.inTangent)) return a.value;
  const float dt = b.time - a.time;
  // The tangents are slopes per second while s runs from 0 to 1, hence the factor dt on them. Flat
  // keys (0, 0) and (2, 4) at time 0.5 give s = 0.25, h01 = 0.15625 and the value 0.625.
  const float s = (time - a.time) / dt, s2 = s * s, s3 = s2 * s;
  const float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * a.value + h10 * a.outTangent * dt + h01 * b.value + h11 * b.inTangent * dt;
}

int AnimationCurve::AddKey(Keyframe key) {
  CheckFinite(key);
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key, EarlierKey);
  if (at != keys_.end() && at->time == key.time) return -1;
  auto added = keys_.insert(at, key);
  return static_cast<int>(added - keys_.begin());
}

int AnimationCurve::AddKey(float time, float value) {
  // The key goes in flat first because its slope depends on its neighbours. Those keep their own
  // tangents.
  int index = AddKey(Keyframe{time, value, 0, 0});
  if (index >= 0) SmoothTangents(static_cast<size_t>(index));
  return index;
}

int AnimationCurve::MoveKey(size_t index, Keyframe key) {
  if (index >= keys_.size()) throw std::out_of_range("no keyframe " + std::to_string(index));
  CheckFinite(key);
  // Every check comes before the erase, so a refused move changes nothing. The key may keep its
  // own time, and AddKey can no longer meet a duplicate.
  for (size_t i = 0; i < keys_.size(); ++i)
    if (i != index && keys_[i].time == key.time) return -1;
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
  return AddKey(key);
}

void AnimationCurve::RemoveKey(size_t index) {
  if (index >= keys_.size()) throw std::out_of_range("no keyframe " + std::to_string(index));
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
}

void AnimationCurve::SmoothTangents(size_t index) {
  if (index >= keys_.size()) throw std::out_of_range("no keyframe " + std::to_string(index));
  float slope = 0;
  if (keys_.size() > 1) {
    // An end key stands in for its missing neighbour. For (0, 0), (1, 3) and (3, 6) the middle
    // slope is 6 / 3 = 2 and the first is 3.
    const Keyframe& before = keys_[index == 0 ? 0 : index - 1];
    const Keyframe& after = keys_[index + 1 == keys_.size() ? index : index + 1];
    slope = Slope(before, after);
  }
  keys_[index].inTangent = keys_[index].outTangent = slope;
}

void AnimationCurve::SmoothTangents() {
  // The order is free: slopes come from times and values, never from other tangents.
  for (size_t i = 0; i < keys_.size(); ++i) SmoothTangents(i);
}

}  // namespace engine
