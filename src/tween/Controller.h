#pragma once
// The one place that runs tweens: it holds every tween made through the factories
// (Tweens.h), advances them once a frame (on game time, or real time for unscaled ones, both
// times its own time scale), drops the killed ones, and finds and controls them by id or by
// target.
//
// Tweens made while the controller advances (in a callback) start on the next frame. Killed
// tweens leave at the end of the next advance, when none of their functions runs.

#include <memory>
#include <string_view>
#include <vector>

#include "tween/Tween.h"

namespace tween {

class Controller {
 public:
  static Controller& Instance();

  void Add(std::shared_ptr<Tween> tween);
  void Advance(float deltaTime, float unscaledDeltaTime);

  float TimeScale() const { return timeScale_; }
  // Throws std::invalid_argument for a negative scale.
  void SetTimeScale(float scale);

  // Each returns how many tweens it reached (killed ones are never reached).
  int KillAll(bool complete = false);
  int PauseAll();
  int ResumeAll();
  int Kill(std::string_view id, bool complete = false);
  int KillTarget(const void* target, bool complete = false);
  int Pause(std::string_view id);
  int Resume(std::string_view id);

  std::vector<std::shared_ptr<Tween>> TweensById(std::string_view id) const;
  std::vector<std::shared_ptr<Tween>> TweensByTarget(const void* target) const;
  // Tweens that play: not paused, complete or killed.
  int PlayingCount() const;
  // Tweens held and not killed, paused and complete ones included.
  int ActiveCount() const;

 private:
  // Calls f on each live tween where it is held, counting those it answers true for; f must
  // run no tween callback (one may add tweens while the lists are walked).
  template <class F>
  int ForEachLive(F f) const;
  // Kills each live tween that `match` picks, counting them.
  template <class Match>
  int KillWhere(Match match, bool complete);
  void Compact();

  std::vector<std::shared_ptr<Tween>> tweens_;
  std::vector<std::shared_ptr<Tween>> added_;  // made during an advance
  bool advancing_ = false;
  float timeScale_ = 1;
};

}  // namespace tween
