/*
 * Validates keyframe tracks once, then writes interpolated values straight into element members on
 * each Advance. The constructor checks property names and key order, which ValueAt and Apply rely
 * on without checking again. Play and Stop only change state; elements are written in Advance,
 * which receives the owner.
 */
#include "ui/Transition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ui/Element.h"

namespace ui {
namespace {

float* PropertyOf(Element& e, const std::string& property) {
  if (property == "x") return &e.x;
  if (property == "y") return &e.y;
  if (property == "width") return &e.width;
  if (property == "height") return &e.height;
  if (property == "alpha") return &e.alpha;
  if (property == "fontSize") return &e.fontSize;
  if (property == "scaleX") return &e.scaleX;
  if (property == "scaleY") return &e.scaleY;
  if (property == "rotation") return &e.rotation;
  return nullptr;
}

// Needs at least one key and strictly increasing times, so the divisor is above zero. Outside the
// keys the first or last value is held. Keys [0, 1] and [0.25, 0.3] at time 0.125 give 1 - 0.7 *
// 0.125 / 0.25 = 0.65.
float ValueAt(const std::vector<Transition::Keyframe>& keys, float time) {
  if (time <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i)
    if (time < keys[i].time) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      return a.value + (b.value - a.value) * (time - a.time) / (b.time - a.time);
    }
  return keys.back().value;
}

}  // namespace

Transition::Transition(std::string name, std::vector<Track> tracks, bool loop)
    : name_(std::move(name)), tracks_(std::move(tracks)), loop_(loop) {
  for (const Track& t : tracks_) {
    // A throwaway element: all that matters is whether PropertyOf finds a member.
    Element probe;
    if (!PropertyOf(probe, t.property))
      throw std::runtime_error("transition '" + name_ + "': unknown property '" + t.property + "'");
    if (t.keys.empty()) throw std::runtime_error("transition '" + name_ + "': a track has no keys");
    for (size_t i = 1; i < t.keys.size(); ++i)
      if (!(t.keys[i].time > t.keys[i - 1].time))
        throw std::runtime_error("transition '" + name_ + "': key times must increase");
    if (t.keys.front().time < 0)
      throw std::runtime_error("transition '" + name_ + "': a key time is negative");
    duration_ = std::max(duration_, t.keys.back().time);
  }
}

std::unique_ptr<Transition> Transition::FromDescription(const std::string& name, const nlohmann::json& d) {
  std::vector<Track> tracks;
  for (const auto& t : d.at("tracks")) {
    Track track{t.value("target", std::string()), t.at("property").get<std::string>(), {}};
    for (const auto& key : t.at("keys")) {
      if (!key.is_array() || key.size() != 2)
        throw std::runtime_error("transition '" + name + "': a key is [time, value]");
      track.keys.push_back({key[0].get<float>(), key[1].get<float>()});
    }
    tracks.push_back(std::move(track));
  }
  return std::make_unique<Transition>(name, std::move(tracks), d.value("loop", false));
}

void Transition::Play(std::function<void()> onComplete) {
  time_ = 0;
  playing_ = true;
  // Drops a jump to the end still pending from an earlier Stop.
  stopToEnd_ = false;
  onComplete_ = std::move(onComplete);
}

void Transition::Stop(bool toEnd) {
  if (!playing_) return;
  playing_ = false;
  // Applied at the next Advance, which knows the owner.
  stopToEnd_ = toEnd;
  onComplete_ = nullptr;
}

void Transition::Apply(Element& owner, float time) const {
  for (const Track& t : tracks_) {
    // Looked up on every call, so an absent target is skipped and one added later is picked up.
    Element* target = t.target.empty() ? &owner : owner.FindPath(t.target);
    if (target) *PropertyOf(*target, t.property) = ValueAt(t.keys, time);
  }
}

void Transition::Advance(Element& owner, float deltaTime) {
  if (stopToEnd_) {
    stopToEnd_ = false;
    Apply(owner, duration_);
  }
  if (!playing_) return;
  time_ += deltaTime;
  // A loop of zero length takes the other branch and ends on its first Advance, since fmod by 0
  // gives NaN.
  if (loop_ && duration_ > 0) {
    time_ = std::fmod(time_, duration_);
  } else if (time_ >= duration_) {
    playing_ = false;
    Apply(owner, duration_);
    // Moved out first, so the callback may call Play and set a new one.
    if (auto done = std::move(onComplete_)) done();
    return;
  }
  Apply(owner, time_);
}

}  // namespace ui
