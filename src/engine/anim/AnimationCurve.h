#pragma once
// Animation curves: keyframes (time, value and the slopes on either side) joined by cubic
// Hermite segments, with a wrap mode before the first key and after the last. A curve is a
// callable of one float, so it serves wherever an easing function is taken (a tween's custom
// ease among them: progress 0..1 in, share out).
//
// Evaluation finds the segment by binary search and remembers it, so that rising times (the
// usual case: one play moving forward) cost a comparison or two. The remembered segment makes
// a curve unfit for evaluation from several threads at once; copies are independent.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace engine {

struct Keyframe {
  float time = 0;
  float value = 0;
  // Slopes (value per second) arriving at and leaving the key. An infinite slope on either
  // side of a segment holds the earlier key's value across it (a stepped key).
  float inTangent = 0;
  float outTangent = 0;
  friend bool operator==(const Keyframe&, const Keyframe&) = default;
};

// What a curve does outside its keys, and how a clip plays: Once and ClampForever hold the end
// value (a clip playing Once stops at its end; ClampForever keeps playing its last pose), Loop
// starts over, PingPong runs back and forth.
enum class WrapMode : uint8_t { Once, Loop, PingPong, ClampForever };

class AnimationCurve {
 public:
  static constexpr float kStepped = std::numeric_limits<float>::infinity();

  AnimationCurve() = default;
  // Throws std::invalid_argument when two keys share a time or a number is not finite (tangents
  // may be infinite). The keys are sorted by time.
  explicit AnimationCurve(std::vector<Keyframe> keys);

  // Straight from (t0, v0) to (t1, v1); smooth from rest to rest; flat at v. Each throws
  // std::invalid_argument unless t0 < t1.
  static AnimationCurve Linear(float t0, float v0, float t1, float v1);
  static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
  static AnimationCurve Constant(float t0, float t1, float value);

  // The value at `time`: 0 without keys, the key's value with one.
  float Evaluate(float time) const;
  float operator()(float time) const { return Evaluate(time); }

  const std::vector<Keyframe>& Keys() const { return keys_; }
  size_t KeyCount() const { return keys_.size(); }
  // The first and last key times (0 without keys).
  float StartTime() const { return keys_.empty() ? 0 : keys_.front().time; }
  float EndTime() const { return keys_.empty() ? 0 : keys_.back().time; }

  // Adds the key in time order and returns its index; -1, with no change, when a key has that
  // time already. The two-number form gives the key the slope through its neighbours.
  int AddKey(Keyframe key);
  int AddKey(float time, float value);
  // Replaces the key at `index` by `key` and returns where it lands; -1, with no change, when
  // another key has the new time. Throws std::out_of_range for a bad index.
  int MoveKey(size_t index, Keyframe key);
  // Throws std::out_of_range for a bad index.
  void RemoveKey(size_t index);
  // Sets both slopes of a key to the slope between its neighbours (towards the one neighbour
  // of an end key; flat for a lone key), so the curve passes it without a kink. Throws
  // std::out_of_range for a bad index.
  void SmoothTangents(size_t index);
  void SmoothTangents();

  WrapMode preWrapMode = WrapMode::ClampForever;
  WrapMode postWrapMode = WrapMode::ClampForever;

 private:
  float Wrapped(float time) const;
  size_t SegmentOf(float time) const;

  std::vector<Keyframe> keys_;
  mutable size_t segment_ = 0;  // index of the key that starts the last segment evaluated
};

}  // namespace engine
