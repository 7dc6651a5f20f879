/*
 * Moves a position along a path at even speed by turning a share of the total length into a place
 * on the curve. Starting the tween reads the current position, joins the waypoints to it and fills
 * a table of cumulative lengths. PointAt searches that table and CurvePoint turns what it finds
 * into a position. Apply relies on both being built, sends the position to the setter and then, if
 * asked to orient, looks along the same path a second time.
 */
#include "tween/PathTween.h"

#include <algorithm>
#include <stdexcept>

namespace tween {

namespace {
constexpr int kSamples = 16;  // per segment; enough for even speed on game paths
}

PathTween::PathTween(Getter get, Setter set, std::vector<engine::Vector3> waypoints, float duration,
                     PathKind kind)
    : Tween(duration),
      get_(std::move(get)),
      set_(std::move(set)),
      waypoints_(std::move(waypoints)),
      kind_(kind) {
  if (!get_ || !set_) throw std::invalid_argument("a path tween needs both a getter and a setter");
  if (waypoints_.empty()) throw std::invalid_argument("a path needs at least one waypoint");
}

PathTween& PathTween::SetLookAhead(float ahead, Orient orient) {
  if (!(ahead > 0 && ahead <= 1)) throw std::invalid_argument("the look-ahead must be above 0 and at most 1");
  ahead_ = ahead;
  orient_ = std::move(orient);
  return *this;
}

PathTween& PathTween::SetRelative(bool relative) {
  CheckChangeable();
  relative_ = relative;
  return *this;
}

PathTween& PathTween::SetSpeedBased(bool speedBased) {
  Tween::SetSpeedBased(speedBased);
  return *this;
}

// Both kinds give p1 at u = 0 and p2 at u = 1, so neighbouring segments meet exactly at their
// shared point.
engine::Vector3 PathTween::CurvePoint(size_t segment, float u) const {
  const engine::Vector3& p1 = points_[segment];
  const engine::Vector3& p2 = points_[segment + 1];
  if (kind_ == PathKind::Linear) return p1 + (p2 - p1) * u;
  // Uniform Catmull-Rom; the end points stand in for the missing neighbours.
  const engine::Vector3& p0 = segment > 0 ? points_[segment - 1] : p1;
  const engine::Vector3& p3 = segment + 2 < points_.size() ? points_[segment + 2] : p2;
  const float u2 = u * u, u3 = u2 * u;
  return (p1 * 2.0f + (p2 - p0) * u + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * u2 +
          (p1 * 3.0f - p0 - p2 * 3.0f + p3) * u3) *
         0.5f;
}

void PathTween::Begin() {
  const engine::Vector3 start = get_();
  points_.assign(1, start);
  for (const engine::Vector3& w : waypoints_) points_.push_back(relative_ ? start + w : w);
  const size_t segments = points_.size() - 1;
  // The leading 0 stands for the start point, so entry k * kSamples is the length up to point k;
  // two segments make 33 entries.
  lengths_.assign(1, 0.0f);
  engine::Vector3 previous = start;
  for (size_t s = 0; s < segments; ++s)
    for (int i = 1; i <= kSamples; ++i) {
      engine::Vector3 p = CurvePoint(s, static_cast<float>(i) / kSamples);
      lengths_.push_back(lengths_.back() + (p - previous).Length());
      previous = p;
    }
  length_ = lengths_.back();
  // This needs the measured length, so it comes after the table is filled.
  if (SpeedBased()) DurationFromSpeed(length_);
}

engine::Vector3 PathTween::PointAt(float s) const {
  if (points_.empty()) throw std::logic_error("a path tween knows its points once it has started");
  // A path whose points all coincide has no length to divide by.
  if (length_ <= 0) return points_.back();
  const float distance = std::clamp(s, 0.0f, 1.0f) * length_;
  size_t i =
      static_cast<size_t>(std::upper_bound(lengths_.begin(), lengths_.end(), distance) - lengths_.begin());
  // At the full length the search runs off the end; the clamp brings it back to the last interval
  // and keeps i - 1 valid.
  i = std::clamp<size_t>(i, 1, lengths_.size() - 1);
  const float span = lengths_[i] - lengths_[i - 1];
  const float within = span > 0 ? (distance - lengths_[i - 1]) / span : 0;
  // With i = 20 and within = 0.5, sample 19 lies in segment 1, three samples in, so u = 3.5 / 16,
  // about 0.22.
  const size_t sample = i - 1;  // samples before this one, over all segments
  const size_t segment = sample / kSamples;
  const float u = (static_cast<float>(sample % kSamples) + within) / kSamples;
  return CurvePoint(segment, u);
}

void PathTween::Apply(float share, int loop) {
  engine::Vector3 offset;
  if (GetLoopType() == LoopType::Incremental && loop > 0)
    offset = (points_.back() - points_.front()) * static_cast<float>(loop);
  const engine::Vector3 position = PointAt(share) + offset;
  set_(position);
  if (!orient_ || IsKilled()) return;
  engine::Vector3 direction = PointAt(share + ahead_) + offset - position;
  // PointAt clamps its share, so at the end the point ahead is the current one; looking back keeps
  // the last heading.
  if (direction.Length() < 1e-6f) direction = position - (PointAt(share - ahead_) + offset);  // at the end
  if (direction.Length() >= 1e-6f) orient_(direction);
}

void PathTween::Release() {
  get_ = nullptr;
  set_ = nullptr;
  orient_ = nullptr;
  Tween::Release();
}

}  // namespace tween
