/*
 * Advances the held tweens and applies kill, pause and resume calls to them in bulk. New tweens
 * wait in added_ while an advance walks tweens_, and Compact merges the two lists afterwards.
 * Searches and bulk calls cover both lists but pass over killed and nested tweens. Calls that can
 * run callbacks go through KillWhere, which works on a copy; the others walk the lists directly
 * through ForEachLive.
 */
#include "tween/Controller.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tween {

Controller& Controller::Instance() {
  static Controller controller;
  return controller;
}

// Growing tweens_ during an advance could move its storage under the loop, hence the second list.
void Controller::Add(std::shared_ptr<Tween> tween) {
  if (!tween) throw std::invalid_argument("the controller needs a tween, not nothing");
  (advancing_ ? added_ : tweens_).push_back(std::move(tween));
}

void Controller::SetTimeScale(float scale) {
  // Negating >= also rejects NaN, for which every comparison is false.
  if (!(scale >= 0)) throw std::invalid_argument("the time scale must not be negative");
  // An infinite scale times a zero delta would be NaN.
  if (std::isinf(scale)) throw std::invalid_argument("the time scale must be finite");
  timeScale_ = scale;
}

// A callback that calls this again gets the logic_error, so no tween is advanced twice within one
// pass.
void Controller::Advance(float deltaTime, float unscaledDeltaTime) {
  if (advancing_) throw std::logic_error("the tween controller is already advancing");
  advancing_ = true;
  // Unscaled tweens still follow timeScale_: at 0.5, a real delta of 0.02 becomes 0.01, and at 0
  // both kinds get a zero delta.
  const float scaled = deltaTime * timeScale_, unscaled = unscaledDeltaTime * timeScale_;
  // By index: callbacks may add tweens (to added_), never remove any.
  bool leaving = false;
  for (size_t i = 0, n = tweens_.size(); i < n; ++i) {
    Tween& t = *tweens_[i];
    if (!t.Nested()) t.Advance(t.IsUnscaled() ? unscaled : scaled);
    // Looked at after the tween has run, as its own callback may have killed it. One killed by a
    // later tween's callback can go unnoticed here until the next advance.
    leaving = leaving || t.IsKilled() || t.Nested();
  }
  advancing_ = false;
  if (leaving || !added_.empty()) Compact();
}

// The stable partition keeps the survivors in the order they were added, so they also advance in
// that order.
void Controller::Compact() {
  std::vector<std::shared_ptr<Tween>> dropped;
  auto keep = std::stable_partition(tweens_.begin(), tweens_.end(), [](const std::shared_ptr<Tween>& t) {
    return !t->IsKilled() && !t->Nested();
  });
  // Nested tweens are erased without Release, even when killed; only killed top-level ones are
  // released.
  for (auto it = keep; it != tweens_.end(); ++it)
    if ((*it)->IsKilled() && !(*it)->Nested()) dropped.push_back(std::move(*it));
  tweens_.erase(keep, tweens_.end());
  tweens_.insert(tweens_.end(), std::make_move_iterator(added_.begin()),
                 std::make_move_iterator(added_.end()));
  added_.clear();
  // A killed tween's functions may hold the last references to other tweens or to Lua values;
  // dropping them can run destructors, so it happens with the lists in order.
  for (auto& t : dropped) t->Release();
}

template <class F>
int Controller::ForEachLive(F f) const {
  int reached = 0;
  for (const auto* list : {&tweens_, &added_})
    for (const auto& t : *list)
      if (!t->IsKilled() && !t->Nested() && f(t)) ++reached;
  return reached;
}

template <class Match>
int Controller::KillWhere(Match match, bool complete) {
  // A snapshot: the kill and complete callbacks may add tweens, which this call leaves be.
  std::vector<std::shared_ptr<Tween>> all(tweens_);
  // The copied pointers also keep each tween alive while callbacks run.
  all.insert(all.end(), added_.begin(), added_.end());
  int killed = 0;
  // The state is tested when the tween's turn comes, so one that an earlier callback killed is
  // neither killed again nor counted.
  for (const auto& t : all)
    if (!t->IsKilled() && !t->Nested() && match(*t)) {
      t->Kill(complete);
      ++killed;
    }
  return killed;
}

int Controller::KillAll(bool complete) {
  return KillWhere([](const Tween&) { return true; }, complete);
}

int Controller::PauseAll() {
  // Tweens that were already paused count as reached too.
  return ForEachLive([](const std::shared_ptr<Tween>& t) {
    t->Pause();
    return true;
  });
}

int Controller::ResumeAll() {
  return ForEachLive([](const std::shared_ptr<Tween>& t) {
    t->Resume();
    return true;
  });
}

int Controller::Kill(std::string_view id, bool complete) {
  return KillWhere([&](const Tween& t) { return t.Id() == id; }, complete);
}

int Controller::KillTarget(const void* target, bool complete) {
  // Without this, null would match every live tween whose Target() is null.
  if (!target) return 0;
  return KillWhere([&](const Tween& t) { return t.Target() == target; }, complete);
}

int Controller::Pause(std::string_view id) {
  return ForEachLive([&](const std::shared_ptr<Tween>& t) {
    if (t->Id() != id) return false;
    t->Pause();
    return true;
  });
}

int Controller::Resume(std::string_view id) {
  return ForEachLive([&](const std::shared_ptr<Tween>& t) {
    if (t->Id() != id) return false;
    t->Resume();
    return true;
  });
}

std::vector<std::shared_ptr<Tween>> Controller::TweensById(std::string_view id) const {
  std::vector<std::shared_ptr<Tween>> out;
  ForEachLive([&](const std::shared_ptr<Tween>& t) {
    if (t->Id() == id) out.push_back(t);
    // The count is not used here, so the answer does not matter.
    return false;
  });
  return out;
}

std::vector<std::shared_ptr<Tween>> Controller::TweensByTarget(const void* target) const {
  std::vector<std::shared_ptr<Tween>> out;
  if (!target) return out;
  ForEachLive([&](const std::shared_ptr<Tween>& t) {
    if (t->Target() == target) out.push_back(t);
    return false;
  });
  return out;
}

int Controller::PlayingCount() const {
  return ForEachLive([](const std::shared_ptr<Tween>& t) { return t->IsPlaying(); });
}

int Controller::ActiveCount() const {
  return ForEachLive([](const std::shared_ptr<Tween>&) { return true; });
}

}  // namespace tween
