#pragma once
// Transitions: named keyframe animations of element properties. A transition has tracks; a
// track drives one property ("x", "y", "width", "height", "alpha", "fontSize", "scaleX",
// "scaleY" or "rotation") of its element or of a descendant by path, through keyframes (time in seconds,
// value) with linear steps between them. Described in a component's "transitions" (see README.md):
//
//   "transitions": { "pulse": { "loop": false, "tracks": [
//       { "target": "label", "property": "alpha", "keys": [[0, 1], [0.25, 0.3], [0.5, 1]] } ] } }

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ui {

class Element;

class Transition {
 public:
  struct Keyframe {
    float time = 0;
    float value = 0;
  };
  struct Track {
    std::string target;  // a descendant's path; empty for the owner
    std::string property;
    std::vector<Keyframe> keys;  // by increasing time
  };

  // Throws std::runtime_error for an unknown property, no keys or keys out of time order.
  Transition(std::string name, std::vector<Track> tracks, bool loop);
  static std::unique_ptr<Transition> FromDescription(const std::string& name, const nlohmann::json& d);

  const std::string& Name() const { return name_; }
  float Duration() const { return duration_; }
  bool Playing() const { return playing_; }
  // Starts from the first keyframe (again, when playing); the callback runs once a
  // non-looping transition has reached its end.
  void Play(std::function<void()> onComplete = nullptr);
  // Stops where it is, or first sets every property to its last keyframe when `toEnd`.
  void Stop(bool toEnd = false);
  // Moves the playhead of a playing transition of `owner`.
  void Advance(Element& owner, float deltaTime);

 private:
  void Apply(Element& owner, float time) const;

  std::string name_;
  std::vector<Track> tracks_;
  bool loop_;
  float duration_ = 0;
  float time_ = 0;
  bool playing_ = false;
  bool stopToEnd_ = false;
  std::function<void()> onComplete_;
};

}  // namespace ui
