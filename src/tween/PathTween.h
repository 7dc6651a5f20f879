#pragma once
// A tween of a position along a path: from the position at the start through the waypoints,
// on straight lines or on a Catmull-Rom curve through every point. Motion keeps an even speed
// along the path (the curve is measured by sampling), and with a look-ahead an orientation
// callback gets, each step, the direction towards the point that far ahead on the path.

#include <functional>
#include <vector>

#include "engine/Math.h"
#include "tween/Tween.h"

namespace tween {

enum class PathKind { Linear, CatmullRom };

class PathTween : public Tween {
 public:
  using Getter = std::function<engine::Vector3()>;
  using Setter = std::function<void(engine::Vector3)>;
  using Orient = std::function<void(engine::Vector3 direction)>;

  // Throws std::invalid_argument without a getter, a setter or a waypoint.
  PathTween(Getter get, Setter set, std::vector<engine::Vector3> waypoints, float duration,
            PathKind kind = PathKind::Linear);

  // `ahead`: how far ahead to look, as a share of the whole path (0 to 1).
  PathTween& SetLookAhead(float ahead, Orient orient);
  // Waypoints are offsets from the start position.
  PathTween& SetRelative(bool relative);
  // The duration is a speed along the path, in units per second.
  PathTween& SetSpeedBased(bool speedBased);

  // The point at share s (0 to 1) of the path's length; throws std::logic_error before the
  // tween has started (the path begins where the value is then).
  engine::Vector3 PointAt(float s) const;
  float Length() const { return length_; }

 protected:
  void Begin() override;
  void Apply(float share, int loop) override;
  void Release() override;

 private:
  engine::Vector3 CurvePoint(size_t segment, float u) const;

  Getter get_;
  Setter set_;
  Orient orient_;
  std::vector<engine::Vector3> waypoints_;
  PathKind kind_;
  float ahead_ = 0;
  bool relative_ = false;

  std::vector<engine::Vector3> points_;  // the start position, then the waypoints
  // Arc length table: cumulative length at each sample, kSamples samples per segment.
  std::vector<float> lengths_;
  float length_ = 0;
};

}  // namespace tween
