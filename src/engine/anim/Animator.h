#pragma once
// The animator: a component that holds clips by name and plays one of them on its object tree,
// once a frame in game time (or in real time when unscaledTime is set). Each frame it advances
// the play time by the delta times the speed, applies every curve at the new time and then
// calls the receivers for each event the time passed, in time order: every event once per
// pass, across loop wraps and however large the delta (up to kMaxWrapsPerStep wraps a step; a
// step beyond that skips the events of the earlier wraps). A receiver that stops, restarts or
// destroys the animator ends the step's events there.
//
// Curves whose path or property does not resolve (no such object, no renderer for a material
// property) are left out, with one warning per clip and path.
//
// Scene-file fields (all optional):
//   clips         [ "<resource path of a .anim>" | { clip JSON, see AnimationClip.h }, ... ]
//   play          the name of a clip to play when the component starts
//   speed         1 (0 pauses; negative speeds are refused)
//   unscaledTime  false

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/anim/AnimationClip.h"

namespace engine {

class Renderer;
class SceneObject;

class Animator : public Component {
 public:
  using EventReceiver = std::function<void(const AnimationEvent&)>;
  static constexpr int kMaxWrapsPerStep = 1000;

  // Adds a clip under its name, replacing one of that name.
  void AddClip(std::shared_ptr<AnimationClip> clip);
  // The clip of that name, or nullptr.
  std::shared_ptr<AnimationClip> GetClip(const std::string& name) const;
  std::vector<std::string> ClipNames() const;

  // Plays the clip from its start; throws std::invalid_argument when there is none of that name.
  void Play(const std::string& name);
  // Plays the clip from its start, blending each of its properties from the value it has now
  // to the clip's, linearly over the first `seconds` of play (at most Play for 0 seconds).
  void CrossFade(const std::string& name, float seconds);
  // Ends the play; objects keep the pose they have.
  void Stop();
  bool IsPlaying() const { return playing_ != nullptr; }
  // The clip playing, or "".
  const std::string& CurrentClipName() const;

  float Speed() const { return speed_; }
  // Throws std::invalid_argument for a negative or non-finite speed.
  void SetSpeed(float speed);
  bool unscaledTime = false;

  // Seconds played since Play (growing past the length in loops), and as a share of the length.
  double PlayTime() const { return time_; }
  double NormalizedTime() const;
  // Jumps to that share of the length without calling the events in between; events at the
  // new time itself are called at the next step. Nothing happens when no clip plays.
  void SetNormalizedTime(double normalized);

  // Advances the play by `seconds` of clip time before the speed (the frame step passes the
  // frame's delta), applies the pose and calls the events passed.
  void Advance(float seconds);
  // Applies the pose at the current time without moving it.
  void Sample();

  int AddEventReceiver(EventReceiver receiver);
  void RemoveEventReceiver(int id);

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"clips", "play", "speed", "unscaledTime"}; }
  // The clips and settings; not the play, nor the receivers.
  std::shared_ptr<Component> Clone() const override;

 protected:
  void OnStart() override;
  void OnFrame() override;

 private:
  // A curve of the playing clip, copied at Play so that each animator keeps its own segment
  // cache and later changes of the clip cannot pull it away mid-play.
  struct Channel {
    AnimatedProperty property;
    AnimationCurve curve;
    float fadeFrom = 0;  // the value a cross-fade starts from
  };
  // The channels of one target object.
  struct Target {
    std::weak_ptr<SceneObject> object;
    std::vector<Channel> transform;
    std::vector<Channel> material;
    std::vector<Channel> active;
  };

  void Bind();
  void Apply(float clipTime);
  // The channel's value at the clip time, blended with where a cross-fade started.
  float Value(const Channel& channel, float clipTime) const;
  void FireEvents(double from, double to);
  // Calls the receivers; false once the step must end (the play changed or the animator died).
  bool Fire(const AnimationEvent& event, uint64_t generation);
  bool Interrupted(uint64_t generation) const;
  float ClipTime(double time) const;
  void WarnOnce(const std::string& path, const std::string& problem);

  std::map<std::string, std::shared_ptr<AnimationClip>> clips_;
  std::string playOnStart_;
  float speed_ = 1;

  std::shared_ptr<AnimationClip> playing_;
  std::vector<Target> targets_;
  double time_ = 0;
  double fadeSeconds_ = 0;           // the blend-in of the play started by CrossFade (0: none)
  double eventsDoneUntil_ = 0;       // events up to this play time have been called...
  bool eventsAtCursorDone_ = false;  // ...including those exactly at it
  uint64_t generation_ = 0;          // counts plays and stops, so that a step notices them
  std::set<std::string> warned_;

  std::vector<std::pair<int, EventReceiver>> receivers_;
  int nextReceiver_ = 1;
};

void RegisterAnimationComponents();

}  // namespace engine
