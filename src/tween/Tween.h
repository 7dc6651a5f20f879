#pragma once
// The common part of every tween and sequence: timing (delay, duration, loops), easing,
// callbacks, identity (id, target, a liveness link) and the play controls.
//
// Timing: after the delay, a tween plays `loops` times its duration (-1: for ever). Restart
// loops begin again from the start, yoyo loops go back and forth, incremental loops carry
// on from where the last one ended. The ease shapes each loop (a yoyo's way back runs the
// same curve backwards).
//
// Callbacks (start, step, loop, complete, kill) may pause, kill or restart any tween, this
// one included, and make new ones: a tween checks after each callback whether it is still
// alive, and the functions it holds are only dropped once the controller lets it go, never
// while one of them runs.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "tween/Ease.h"

namespace tween {

enum class LoopType : uint8_t { Restart, Yoyo, Incremental };

class Controller;
class Sequence;

class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;

  virtual ~Tween() = default;
  Tween(const Tween&) = delete;
  Tween& operator=(const Tween&) = delete;

  // Settings. Timing settings throw std::logic_error once the tween sits in a sequence that
  // has started, and std::invalid_argument for negative times or a loop count of 0 or below -1.
  Tween& SetDelay(float seconds);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
  // The default is QuadOut.
  Tween& SetEase(Ease ease);
  Tween& SetEase(EaseCurve curve);
  Tween& SetId(std::string id);
  // `key` identifies what the tween animates, for the controller's look-ups by target.
  Tween& SetTarget(const void* key);
  // The tween is killed (with its kill callback) before the first frame on which alive() is
  // false: what it animates is gone.
  Tween& SetLink(std::function<bool()> alive);
  // Plays on real time, ignoring the game's time scale (the controller's still applies).
  Tween& SetUnscaled(bool unscaled);
  Tween& SetTimeScale(float scale);
  // Without auto-kill a completed tween stays with the controller and can be restarted.
  Tween& SetAutoKill(bool autoKill);

  Tween& OnStart(Callback f);
  Tween& OnStep(Callback f);
  Tween& OnLoop(Callback f);
  Tween& OnComplete(Callback f);
  Tween& OnKill(Callback f);

  // Controls. They do nothing on a killed tween.
  void Pause();
  void Resume();
  // Back to the start (before the delay), playing.
  void Restart();
  // Back to the start (before the delay), paused; values return to where they began.
  void Rewind();
  // Jumps to the end and completes (an endless tween cannot complete: nothing happens).
  void Complete();
  // Stops for good; with complete, jumps to the end first.
  void Kill(bool complete = false);

  bool IsPlaying() const { return playing_ && !killed_ && !complete_; }
  bool IsPaused() const { return !playing_; }
  bool IsComplete() const { return complete_; }
  bool IsKilled() const { return killed_; }
  bool IsUnscaled() const { return unscaled_; }
  // Whether the duration is a speed until the tween starts.
  bool SpeedBased() const { return speedBased_; }
  const std::string& Id() const;
  const void* Target() const { return extras_ ? extras_->target : nullptr; }
  float Delay() const { return delay_; }
  // One loop; a speed-based tween knows it only once it starts.
  float Duration() const { return duration_; }
  int Loops() const { return loops_; }
  LoopType GetLoopType() const { return loopType_; }
  int CompletedLoops() const { return completedLoops_; }
  // Time played in the current loop.
  float LoopTime() const { return loopTime_; }
  // Delay plus every loop; infinity for an endless tween.
  float Span() const;

  // Advances by a frame's time (already scaled by the caller). Used by the controller. Inline:
  // every running tween does this every frame, and most only need the last three lines.
  void Advance(float seconds) {
    if (killed_ || !playing_ || complete_) return;
    if (extras_ || delayLeft_ > 0 || !started_) return AdvanceFully(seconds);
    loopTime_ += seconds * timeScale_;
    if (loopTime_ >= duration_ || duration_ <= 0) return EndLoops();
    Render(completedLoops_, loopTime_);
  }

 protected:
  explicit Tween(float duration);

  // Reads start values. Runs once, when the delay first runs out.
  virtual void Begin() {}
  // Sets the values for loop `loop` at eased share `share` of the way.
  virtual void Apply(float share, int loop) = 0;
  // Shows the values at the very start (for a rewind).
  virtual void ShowStart() { Render(0, 0); }
  // Drops the functions the tween holds (called once the controller lets it go).
  virtual void Release();
  // Whether a sequence holds this tween (the controller then leaves it alone).
  bool Nested() const { return owner_ != nullptr; }
  void CheckChangeable() const;
  // For the kinds of tween that can move at a speed; throws std::logic_error in a sequence.
  void SetSpeedBased(bool speedBased);
  // At the start of a speed-based tween: the duration, a speed until then, becomes the time
  // `distance` takes at it.
  void DurationFromSpeed(float distance) { duration_ = duration_ > 0 ? distance / duration_ : 0; }

  float duration_;

 private:
  friend class Controller;
  friend class Sequence;

  void StartIfDue();
  // Inline: every running tween does this every frame.
  void Render(int loop, float time) {
    float share = duration_ > 0 ? time / duration_ : 1;
    if (loopType_ == LoopType::Yoyo && loop % 2 == 1) share = 1 - share;
    Apply(extras_ && extras_->curve ? extras_->curve(share) : Evaluate(ease_, share), loop);
  }
  // Advance for a tween with a link or callbacks, or not past its delay yet.
  void AdvanceFully(float seconds);
  // The slower parts of Advance: the delay running out (false while it lasts or when a start
  // callback killed the tween), and loop ends and completion.
  bool EndDelay(float& seconds);
  void EndLoops();
  // However long the step, EndLoops ends at most kMaxLoopsPerStep loops one by one (with their
  // values and loop callbacks): the loops before those are only counted.
  static constexpr int kMaxLoopsPerStep = 1000;
  void SkipLoops();
  void Finish();
  // For sequences: shows the tween `time` seconds after its own start (delay included),
  // clamped to its span, running its start, step and complete callbacks. False when a
  // callback killed `owner`.
  bool SeekFromSequence(float time);
  void Invoke(const Callback& f) const;
  struct Extras;
  void Invoke(Callback Extras::*which) const;
  // Kills the tween when its link says that what it animates is gone; false then.
  bool Linked();

  float delay_ = 0;
  float delayLeft_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_ = Ease::QuadOut;  // a gentle stop reads best on screen
  bool unscaled_ = false;
  float timeScale_ = 1;
  bool autoKill_ = true;
  bool speedBased_ = false;

  bool started_ = false;
  bool playing_ = true;
  bool complete_ = false;
  bool killed_ = false;
  int completedLoops_ = 0;
  float loopTime_ = 0;
  const Sequence* owner_ = nullptr;
  // Counts jumps (rewind, restart, complete), so that a sequence knows when a callback moved
  // it elsewhere in the middle of a pass.
  int epoch_ = 0;
  // What most tweens never set, kept apart so that what each frame reads stays close
  // together; made on first use.
  struct Extras {
    EaseCurve curve;
    std::string id;
    const void* target = nullptr;
    std::function<bool()> alive;
    Callback onStart, onStep, onLoop, onComplete, onKill;
  };
  Extras& Extra();
  std::unique_ptr<Extras> extras_;
};

}  // namespace tween
