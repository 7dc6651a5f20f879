// The animator: play time, binding curves to the object tree, applying poses and calling events.

#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/render/Renderer.h"

namespace engine {
namespace {

using Kind = AnimatedProperty::Kind;

// The object at a path of child names below `root` ("" is root itself), or nullptr.
SceneObject* Resolve(SceneObject& root, std::string_view path) {
  // Each turn takes one name off the front of the path: "Wheel/Left" finds "Wheel", then searches
  // below it for "Left". Without a slash the rest of the path is the last name, and a missing
  // child ends the walk with nullptr.
  Transform* at = &root.transform();
  while (at && !path.empty()) {
    size_t slash = path.find('/');
    at = at->Find(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at ? &at->Object() : nullptr;
}

float& Axis(Vector3& v, int channel) {
  return channel == 0 ? v.x : channel == 1 ? v.y : v.z;
}
float& ColorChannel(Color& c, int channel) {
  return channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : c.a;
}

}  // namespace

// Replacing a clip under a name in use leaves a running play alone: playing_ holds the old clip
// until the next Play or Stop.
void Animator::AddClip(std::shared_ptr<AnimationClip> clip) {
  if (!clip) throw std::invalid_argument("Animator.AddClip needs a clip");
  const std::string name = clip->Name();
  clips_[name] = std::move(clip);
}

std::shared_ptr<AnimationClip> Animator::GetClip(const std::string& name) const {
  auto it = clips_.find(name);
  return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> Animator::ClipNames() const {
  std::vector<std::string> names;
  for (const auto& [name, clip] : clips_) names.push_back(name);
  return names;
}

// The lookup comes before any change, so an unknown name throws and the current play carries on.
// No pose is applied here; that waits for the next Advance or Sample.
void Animator::Play(const std::string& name) {
  auto clip = GetClip(name);
  if (!clip)
    throw std::invalid_argument("the animator of " + Object().Name() + " has no clip named \"" + name + "\"");
  playing_ = std::move(clip);
  // Tells an Apply or FireEvents still on the call stack that its targets and clip are out of
  // date, even when the same clip is replayed.
  ++generation_;
  time_ = 0;
  fadeSeconds_ = 0;
  eventsDoneUntil_ = 0;
  // Makes events at time 0 due in the first step; with true, FireEvents would take them as already
  // called.
  eventsAtCursorDone_ = false;
  Bind();
}

// Play binds the targets but writes nothing to the objects, so the values read afterwards are
// still those of the pose being left.
void Animator::CrossFade(const std::string& name, float seconds) {
  Play(name);
  // Zero, negative, NaN and infinite durations all end up as a plain Play, since fadeSeconds_
  // stays 0.
  if (!(seconds > 0) || !std::isfinite(seconds)) return;
  fadeSeconds_ = seconds;
  for (Target& target : targets_) {
    auto object = target.object.lock();
    Transform& t = object->transform();
    for (Channel& c : target.transform) {
      Vector3 v = c.property.kind == Kind::LocalPosition      ? t.LocalPosition()
                  : c.property.kind == Kind::LocalEulerAngles ? t.LocalEulerAngles()
                                                              : t.LocalScale();
      c.fadeFrom = Axis(v, c.property.channel);
    }
    if (auto* renderer = object->GetComponent<Renderer>()) {
      // The starting value is looked up where an override would be found first: the property
      // block, then the shared material, then a default when there is neither.
      const PropertyBlock block = renderer->GetPropertyBlock();
      const Material* shared = renderer->sharedMaterial();
      for (Channel& c : target.material) {
        const std::string& name = c.property.material;
        if (c.property.kind == Kind::MaterialFloat) {
          c.fadeFrom = block.FindFloat(name).value_or(shared ? shared->GetFloat(name) : 0);
        } else {
          Color color = block.FindColor(name).value_or(shared ? shared->GetColor(name) : Color{});
          c.fadeFrom = ColorChannel(color, c.property.channel);
        }
      }
    }
    // The flag fades as a number, so the switch falls inside the blend: from off to a curve value
    // of 1 over 2 seconds, it passes the 0.5 threshold of Apply just after 1 second.
    for (Channel& c : target.active) c.fadeFrom = object->ActiveSelf() ? 1 : 0;
  }
}

// The play time stays readable after a stop; the next Play resets it together with the event
// cursor.
void Animator::Stop() {
  playing_ = nullptr;
  targets_.clear();
  ++generation_;
}

const std::string& Animator::CurrentClipName() const {
  static const std::string none;
  return playing_ ? playing_->Name() : none;
}

void Animator::SetSpeed(float speed) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(speed >= 0) || !std::isfinite(speed))
    throw std::invalid_argument("an animator's speed must be a finite number, 0 or more");
  speed_ = speed;
}

double Animator::NormalizedTime() const {
  if (!playing_) return 0;
  const float length = playing_->Length();
  // Not wrapped: 5 seconds into a looping clip of length 2 gives 2.5. A clip without length counts
  // as finished.
  return length > 0 ? time_ / length : 1;
}

void Animator::SetNormalizedTime(double normalized) {
  if (!playing_) return;
  // The product too: an infinite play time has no place in the clip.
  if (!(normalized >= 0) || !std::isfinite(normalized * playing_->Length()))
    throw std::invalid_argument("a normalized time must be a finite number, 0 or more");
  time_ = normalized * playing_->Length();
  // Moving the cursor along with the time drops the events jumped over, and clearing the flag
  // keeps those exactly here due. With length 2, a jump to 0.5 sets both times to 1, and an event
  // at 1 is called by the next step.
  eventsDoneUntil_ = time_;
  eventsAtCursorDone_ = false;
}

void Animator::WarnOnce(const std::string& path, const std::string& problem) {
  // The set is not cleared between plays, so replaying a clip with the same broken path stays
  // quiet.
  const std::string key = playing_->Name() + "\n" + path + "\n" + problem;
  if (!warned_.insert(key).second) return;
  Log::Warning("Animator on " + Object().Name() + ": clip " + playing_->Name() + ", path \"" + path +
               "\": " + problem + "; its curves there are skipped");
}

// Groups the clip's curves by the object they drive, so that Apply can write each object's
// transform and property block once for all its curves. Paths are resolved only here: objects
// added or renamed later are picked up at the next Play.
void Animator::Bind() {
  targets_.clear();
  for (const CurveBinding& binding : playing_->Curves()) {
    SceneObject* object = Resolve(Object(), binding.path);
    if (!object) {
      WarnOnce(binding.path, "no object at that path");
      continue;
    }
    if (binding.target.IsMaterial() && !object->GetComponent<Renderer>()) {
      WarnOnce(binding.path, "no renderer for " + binding.property);
      continue;
    }
    // Compared by object, not by path, so different paths leading to the same object share one
    // target.
    auto target = std::find_if(targets_.begin(), targets_.end(),
                               [&](const Target& t) { return t.object.lock().get() == object; });
    if (target == targets_.end()) {
      targets_.push_back({object->weak_from_this(), {}, {}, {}});
      // push_back may have moved the vector's storage, so the iterator is taken afresh.
      target = targets_.end() - 1;
    }
    Channel channel{binding.target, binding.curve};
    if (binding.target.IsMaterial())
      target->material.push_back(std::move(channel));
    else if (binding.target.kind == Kind::Active)
      target->active.push_back(std::move(channel));
    else
      target->transform.push_back(std::move(channel));
  }
}

// Folds the growing play time into the clip, staying in double until the result is small enough
// for float. With length 2 and time 5, Loop gives 1; with time 3, PingPong takes 3 of its period
// of 4 and gives 4 - 3 = 1. A loop at exactly 2 is back at 0.
float Animator::ClipTime(double time) const {
  const double length = playing_->Length();
  if (length <= 0) return 0;
  switch (playing_->wrapMode) {
    case WrapMode::Loop:
      return static_cast<float>(std::fmod(time, length));
    case WrapMode::PingPong: {
      double u = std::fmod(time, 2 * length);
      return static_cast<float>(u > length ? 2 * length - u : u);
    }
    case WrapMode::Once:
    case WrapMode::ClampForever:
      break;
  }
  return static_cast<float>(std::min(time, length));
}

// The blend runs on play time, not clip time, so a loop wrapping during the fade does not restart
// it. Fading over 0.5 seconds from 2 to 6, play time 0.125 gives a weight of 0.25 and the value 3.
float Animator::Value(const Channel& channel, float clipTime) const {
  const float v = channel.curve.Evaluate(clipTime);
  // Also catches plays without a fade, where fadeSeconds_ is 0, before the division below.
  if (time_ >= fadeSeconds_) return v;
  const float w = static_cast<float>(time_ / fadeSeconds_);
  return channel.fadeFrom + (v - channel.fadeFrom) * w;
}

void Animator::Apply(float clipTime) {
  // By index, and only while the play lasts: switching an object on wakes its components,
  // which may stop or replay this animator (clearing targets_) or destroy it.
  const uint64_t generation = generation_;
  for (size_t i = 0; i < targets_.size(); ++i) {
    Target& target = targets_[i];
    auto object = target.object.lock();
    // Targets are held weakly, so an object that died since Play is passed over while the others
    // still move.
    if (!object || object->IsDestroyed()) continue;
    if (!target.transform.empty()) {
      Transform& t = object->transform();
      bool moved = false, turned = false, scaled = false;
      // Starting from the current values lets an axis without a curve keep what other code gave
      // it; a clip with only localPosition.y leaves x and z alone.
      Vector3 position = t.LocalPosition(), scale = t.LocalScale(), euler;
      // The angles are read only if some curve turns the object.
      for (const Channel& c : target.transform)
        if (c.property.kind == Kind::LocalEulerAngles) {
          euler = t.LocalEulerAngles();
          break;
        }
      for (const Channel& c : target.transform) {
        const float v = Value(c, clipTime);
        switch (c.property.kind) {
          case Kind::LocalPosition:
            Axis(position, c.property.channel) = v, moved = true;
            break;
          case Kind::LocalEulerAngles:
            Axis(euler, c.property.channel) = v, turned = true;
            break;
          default:
            Axis(scale, c.property.channel) = v, scaled = true;
            break;
        }
      }
      if (moved) t.SetLocalPosition(position);
      if (turned) t.SetLocalEulerAngles(euler);
      if (scaled) t.SetLocalScale(scale);
    }
    if (!target.material.empty()) {
      if (auto* renderer = object->GetComponent<Renderer>()) {
        // The whole block is read, changed and set back, so overrides the clip does not animate
        // survive.
        PropertyBlock block = renderer->GetPropertyBlock();
        const Material* shared = renderer->sharedMaterial();
        for (const Channel& c : target.material) {
          const float v = Value(c, clipTime);
          const std::string& name = c.property.material;
          if (c.property.kind == Kind::MaterialFloat) {
            block.SetFloat(name, v);
            continue;
          }
          // Reads the colour from the block being edited, so curves on several channels of one
          // colour add up: the one for a sees the r written just before.
          Color color = block.FindColor(name).value_or(shared ? shared->GetColor(name) : Color{});
          ColorChannel(color, c.property.channel) = v;
          block.SetColor(name, color);
        }
        renderer->SetPropertyBlock(&block);
      }
    }
    // Flags come last, so components woken by the switch find this object's transform and material
    // already posed.
    for (const Channel& c : target.active) {
      const bool on = Value(c, clipTime) > 0.5f;
      // Only a real change reaches SetActive, not every frame spent on the same side of 0.5.
      if (object->ActiveSelf() == on) continue;
      object->SetActive(on);
      // Must come before the next use of target or c: a Stop or Play inside SetActive has cleared
      // the vectors they refer to.
      if (Interrupted(generation)) return;
    }
  }
}

// Compares play counts rather than clips, because a replay of the same clip must also end the
// step.
bool Animator::Interrupted(uint64_t generation) const {
  return generation != generation_ || IsDestroyed() || Object().IsDestroyed();
}

bool Animator::Fire(const AnimationEvent& event, uint64_t generation) {
  // Works from a snapshot of ids because receivers may add or remove others during the call: one
  // added now waits for the next event, one removed before its turn is skipped.
  std::vector<int> ids;
  for (const auto& [id, receiver] : receivers_) ids.push_back(id);
  for (int id : ids) {
    auto it =
        std::find_if(receivers_.begin(), receivers_.end(), [id](const auto& r) { return r.first == id; });
    if (it == receivers_.end()) continue;
    EventReceiver receiver = it->second;  // a copy: the receiver may remove itself
    receiver(event);
    if (Interrupted(generation)) return false;
  }
  return true;
}

void Animator::FireEvents(double from, double to) {
  // Holds the clip for the whole step, as a receiver may call Stop and release playing_.
  const std::shared_ptr<AnimationClip> clip = playing_;
  const uint64_t generation = generation_;
  const double length = clip->Length();
  // Indices below the count at the start stay valid whatever the receivers do: clips only gain
  // events, and `clip` holds this one.
  const size_t count = clip->Events().size();
  // The step covers times after `from` up to and including `to`, so consecutive steps neither miss
  // nor repeat an event: with steps 0 to 1 and 1 to 2, an event at 1 belongs to the first. `from`
  // itself counts only while the cursor flag is clear, as after Play or a jump.
  auto due = [&](double t) { return t <= to && (t > from || (t == from && !eventsAtCursorDone_)); };
  // Calls the event at index i if its occurrence at play time t is due; false ends the step.
  auto visit = [&](size_t i, double t) {
    if (!due(t)) return true;
    const AnimationEvent event = clip->Events()[i];  // receivers may change the clip
    return Fire(event, generation);
  };
  // A clip without length has no period to divide by, so it is handled as a single pass.
  const WrapMode mode = length > 0 ? clip->wrapMode : WrapMode::Once;
  if (mode == WrapMode::Once || mode == WrapMode::ClampForever) {
    for (size_t i = 0; i < count; ++i) {
      const float e = clip->Events()[i].time;
      // Events beyond a length set shorter than the clip's contents are not called.
      if (e <= length && !visit(i, e)) return;
    }
  } else {
    const double period = mode == WrapMode::Loop ? length : 2 * length;
    // Whole periods touched by the step. Looping with length 2 from 3 to 7 gives first 1 and last
    // 3, so an event at 0.5 is tried at 2.5, 4.5 and 6.5, and `due` drops the 2.5.
    const double last = std::floor(to / period);
    const double first = std::max(std::floor(from / period), last - kMaxWrapsPerStep);
    // Counted in whole numbers: past 2^53 adding 1 to a double no longer moves it.
    for (int j = 0, wraps = static_cast<int>(last - first); j <= wraps; ++j) {
      const double k = first + j;
      for (size_t i = 0; i < count; ++i) {
        const float e = clip->Events()[i].time;
        if (e <= length && !visit(i, k * period + e)) return;
      }
      if (mode != WrapMode::PingPong) continue;
      // The way back meets the events in reverse; the turning points belong to the way out.
      for (size_t i = count; i-- > 0;) {
        // With length 2 the period is 4: an event at 0.5 comes at 0.5 and again at 3.5, while one
        // at 2 comes only at 2. Without the strict bounds, events at either end would be called
        // twice at each turn.
        const float e = clip->Events()[i].time;
        if (e > 0 && e < length && !visit(i, k * period + period - e)) return;
      }
    }
  }
  // Reached only when no receiver interrupted the step. After a Play from a receiver the cursor
  // belongs to the new play and must not be overwritten.
  eventsDoneUntil_ = to;
  eventsAtCursorDone_ = true;
}

void Animator::Advance(float seconds) {
  // A step that is zero, negative or NaN, or a speed of 0, does nothing at all: the pose is not
  // reapplied either.
  if (!playing_ || !(seconds > 0) || speed_ == 0) return;
  const uint64_t generation = generation_;
  const double length = playing_->Length();
  time_ += static_cast<double>(seconds) * speed_;
  const bool ends = playing_->wrapMode == WrapMode::Once && time_ >= length;
  // Pulls an overshoot back to the end, so the final pose is exact and PlayTime stops there: at
  // length 2, 1.9 plus 0.3 becomes 2.
  if (ends) time_ = length;
  Apply(ClipTime(time_));
  if (Interrupted(generation)) return;
  // Events follow the pose, so receivers see the objects as they stand at the new time.
  if (!playing_->Events().empty()) FireEvents(eventsDoneUntil_, time_);
  // Stopping waits until the events are out, since FireEvents needs playing_. If a receiver has
  // started another clip, the check keeps this from ending it.
  if (ends && !Interrupted(generation)) Stop();
}

void Animator::Sample() {
  if (playing_) Apply(ClipTime(time_));
}

int Animator::AddEventReceiver(EventReceiver receiver) {
  if (!receiver) throw std::invalid_argument("an animation event receiver needs a function");
  receivers_.emplace_back(nextReceiver_, std::move(receiver));
  // Ids count up from 1 and are not reused, so an old id cannot remove a later receiver.
  return nextReceiver_++;
}

void Animator::RemoveEventReceiver(int id) {
  std::erase_if(receivers_, [id](const auto& r) { return r.first == id; });
}

void Animator::Configure(const nlohmann::json& fields) {
  // Clips are loaded first because "play" is checked against the clips held.
  if (auto clips = fields.find("clips"); clips != fields.end()) {
    if (!clips->is_array()) throw std::invalid_argument("Animator: \"clips\" must be a list");
    for (const auto& clip : *clips) {
      if (clip.is_string())
        AddClip(AnimationClip::Load(clip.get<std::string>()));
      else
        AddClip(AnimationClip::FromJson(clip));
    }
  }
  if (auto play = fields.find("play"); play != fields.end()) {
    if (!play->is_string()) throw std::invalid_argument("Animator: \"play\" must be a clip name");
    playOnStart_ = play->get<std::string>();
    if (!clips_.contains(playOnStart_))
      throw std::invalid_argument("Animator: \"play\" names the clip \"" + playOnStart_ +
                                  "\", which it does not hold");
  }
  if (auto speed = fields.find("speed"); speed != fields.end()) {
    if (!speed->is_number()) throw std::invalid_argument("Animator: \"speed\" must be a number");
    // Goes through the setter so that negative speeds in a scene file are refused as well.
    SetSpeed(speed->get<float>());
  }
  if (auto unscaled = fields.find("unscaledTime"); unscaled != fields.end()) {
    if (!unscaled->is_boolean())
      throw std::invalid_argument("Animator: \"unscaledTime\" must be true or false");
    unscaledTime = unscaled->get<bool>();
  }
}

std::shared_ptr<Component> Animator::Clone() const {
  auto copy = std::make_shared<Animator>();
  // The map is copied but the clips are shared, so a curve set on a clip later shows in both
  // animators at their next Play.
  copy->clips_ = clips_;
  copy->playOnStart_ = playOnStart_;
  copy->speed_ = speed_;
  copy->unscaledTime = unscaledTime;
  return copy;
}

void Animator::OnStart() {
  // A play begun by other code before the start takes precedence over the configured one.
  if (!playOnStart_.empty() && !playing_) Play(playOnStart_);
}

void Animator::OnFrame() {
  TraceSpan span("animation");
  Advance(unscaledTime ? Time::unscaledDeltaTime : Time::deltaTime);
}

void RegisterAnimationComponents() {
  ComponentRegistry::Register<Animator>("Animator");
}

}  // namespace engine
