/*
 * Runs a tween's clock: it waits out the delay, starts once, counts loops, renders each position
 * and finishes. A free tween is moved by elapsed time through AdvanceFully, while one in a
 * sequence is set to an absolute time by SeekFromSequence and ignores pausing, rewinding and
 * completing on its own. Both ways start it through StartIfDue, so the start values are read when
 * play first reaches it. User callbacks may kill the tween at many points, which is why killed_ is
 * tested again after them.
 */
#include "tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tween/Sequence.h"

namespace tween {

Tween::Tween(float duration) : duration_(duration) {
  // Written as a negation so that NaN is refused as well; the other range checks do the same.
  if (!(duration >= 0)) throw std::invalid_argument("a tween's duration must not be negative");
}

void Tween::CheckChangeable() const {
  // Sequences nest, so the walk goes outwards: a start at any level locks everything inside.
  for (const Sequence* s = owner_; s; s = s->owner_)
    if (s->started_) throw std::logic_error("a tween cannot change once its sequence has started");
}

Tween& Tween::SetDelay(float seconds) {
  if (!(seconds >= 0)) throw std::invalid_argument("a tween's delay must not be negative");
  CheckChangeable();
  delay_ = seconds;
  if (!started_) delayLeft_ = seconds;  // a running tween keeps going; restarts wait anew
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  if (loops < -1 || loops == 0) throw std::invalid_argument("loops must be -1 (endless) or at least 1");
  if (loops < 0 && owner_) throw std::logic_error("a tween in a sequence cannot loop for ever");
  CheckChangeable();
  loops_ = loops;
  loopType_ = type;
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease;
  if (extras_) extras_->curve = nullptr;
  return *this;
}

Tween& Tween::SetEase(EaseCurve curve) {
  if (!curve) throw std::invalid_argument("a custom ease needs a function");
  Extra().curve = std::move(curve);
  return *this;
}

Tween& Tween::SetId(std::string id) {
  Extra().id = std::move(id);
  return *this;
}

Tween& Tween::SetTarget(const void* key) {
  // Clearing a target that was never set should not allocate the extras.
  if (key || extras_) Extra().target = key;
  return *this;
}

Tween& Tween::SetLink(std::function<bool()> alive) {
  Extra().alive = std::move(alive);
  return *this;
}

Tween& Tween::SetUnscaled(bool unscaled) {
  unscaled_ = unscaled;
  return *this;
}

Tween& Tween::SetTimeScale(float scale) {
  if (!(scale >= 0)) throw std::invalid_argument("a tween's time scale must not be negative");
  if (std::isinf(scale)) throw std::invalid_argument("a tween's time scale must be finite");
  timeScale_ = scale;
  return *this;
}

void Tween::SetSpeedBased(bool speedBased) {
  if (speedBased && Nested()) throw std::logic_error("a tween in a sequence cannot be speed-based");
  CheckChangeable();
  speedBased_ = speedBased;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}

Tween& Tween::OnStart(Callback f) {
  Extra().onStart = std::move(f);
  return *this;
}
Tween& Tween::OnStep(Callback f) {
  Extra().onStep = std::move(f);
  return *this;
}
Tween& Tween::OnLoop(Callback f) {
  Extra().onLoop = std::move(f);
  return *this;
}
Tween& Tween::OnComplete(Callback f) {
  Extra().onComplete = std::move(f);
  return *this;
}
Tween& Tween::OnKill(Callback f) {
  Extra().onKill = std::move(f);
  return *this;
}

float Tween::Span() const {
  if (loops_ < 0) return std::numeric_limits<float>::infinity();
  // The delay counts once, not per loop: a delay of 0.5 with three loops of 2 seconds spans 6.5.
  return delay_ + duration_ * static_cast<float>(loops_);
}

// The rarely used settings are allocated on first need, so code that reads them must allow for a
// null extras_.
Tween::Extras& Tween::Extra() {
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

const std::string& Tween::Id() const {
  static const std::string none;
  return extras_ ? extras_->id : none;
}

void Tween::Invoke(Callback Extras::*which) const {
  if (extras_ && extras_.get()->*which) Invoke(extras_.get()->*which);
}

void Tween::Invoke(const Callback& f) const {
  if (!f) return;
  Callback copy = f;  // the callback may replace itself
  copy();
}

void Tween::Pause() {
  if (!killed_ && !owner_) playing_ = false;
}

void Tween::Resume() {
  if (!killed_ && !owner_) playing_ = true;
}

// A failed link kills the tween here, running onKill, so a caller that gets false must stop at
// once.
bool Tween::Linked() {
  if (!extras_ || !extras_->alive || extras_->alive()) return true;
  Kill();
  return false;
}

void Tween::Rewind() {
  if (killed_ || owner_ || !Linked()) return;
  // Raised before anything is shown, so a sequence pass that is still running further up the stack
  // notices and stops.
  ++epoch_;
  if (started_) ShowStart();
  // started_ stays set, so playing again keeps the start values first read and does not repeat
  // onStart.
  completedLoops_ = 0;
  loopTime_ = 0;
  delayLeft_ = delay_;
  complete_ = false;
  playing_ = false;
}

void Tween::Restart() {
  if (killed_ || owner_) return;
  Rewind();
  if (!killed_) playing_ = true;
}

void Tween::Complete() {
  if (killed_ || complete_ || owner_ || loops_ < 0 || !Linked()) return;
  ++epoch_;
  delayLeft_ = 0;
  // A tween completed before it ever ran must still read its start values before the end can be
  // rendered.
  StartIfDue();
  if (killed_) return;
  completedLoops_ = loops_;
  loopTime_ = duration_;
  Render(loops_ - 1, duration_);
  if (!killed_) Finish();
}

void Tween::Kill(bool complete) {
  if (killed_) return;
  if (complete) {
    Complete();
    // With auto-kill on, Complete has already killed the tween, and going on would run onKill
    // twice.
    if (killed_) return;
  }
  // Set before the callback, so a Kill from inside onKill returns at once.
  killed_ = true;
  Invoke(&Extras::onKill);
}

void Tween::Release() {
  extras_.reset();
}

void Tween::StartIfDue() {
  if (started_) return;
  started_ = true;
  Begin();
  Invoke(&Extras::onStart);
}

void Tween::Finish() {
  complete_ = true;
  Invoke(&Extras::onComplete);
  if (!killed_ && autoKill_) Kill();
}

void Tween::AdvanceFully(float seconds) {
  if (extras_ && !Linked()) return;
  seconds *= timeScale_;
  if ((delayLeft_ > 0 || !started_) && !EndDelay(seconds)) return;
  loopTime_ += seconds;
  if (loopTime_ >= duration_ || duration_ <= 0) return EndLoops();
  Render(completedLoops_, loopTime_);
  if (extras_ && !killed_) Invoke(&Extras::onStep);
}

// Time left over from the delay is handed back through seconds, so none is lost: with 0.1 left and
// a step of 0.25, play begins 0.15 in.
bool Tween::EndDelay(float& seconds) {
  if (delayLeft_ > 0) {
    delayLeft_ -= seconds;
    if (delayLeft_ > 0) return false;
    seconds = -delayLeft_;
    delayLeft_ = 0;
  }
  StartIfDue();
  return !killed_;
}

// Limits how many loops one long step works through. For an endless tween, kMaxLoopsPerStep + 7
// wraps count 7 loops at once, without their callbacks, and leave the rest in loopTime_ for
// EndLoops.
void Tween::SkipLoops() {
  const double time = loopTime_, wraps = std::floor(time / duration_);
  if (!(wraps > kMaxLoopsPerStep)) return;
  double skip = wraps - kMaxLoopsPerStep;
  // The last loop still ends in the loop below, which renders the end values.
  if (loops_ >= 0) skip = std::min(skip, static_cast<double>(loops_ - completedLoops_ - 1));
  // The cap keeps the loop count well inside int, even for an infinite time.
  const double room = std::numeric_limits<int>::max() / 2 - completedLoops_;
  if (skip > room) skip = room - (std::fmod(skip - room, 2) != 0 ? 1 : 0);  // a yoyo keeps its way
  if (skip > 0) completedLoops_ += static_cast<int>(skip);
  loopTime_ = static_cast<float>((std::isfinite(time) ? std::fmod(time, duration_) : 0) +
                                 kMaxLoopsPerStep * static_cast<double>(duration_));
}

// Renders the end of every loop passed before going into the next. With a duration of 1, five
// loops and 2.5 seconds on the clock, loops 0 and 1 are shown at their ends with onLoop after
// each, then loop 2 at 0.5 with a single onStep.
void Tween::EndLoops() {
  if (duration_ > 0) SkipLoops();
  while (loops_ < 0 || completedLoops_ < loops_) {
    if (duration_ > 0 && loopTime_ < duration_) break;
    Render(completedLoops_, duration_);
    if (killed_) return;
    loopTime_ = duration_ > 0 ? loopTime_ - duration_ : 0;
    ++completedLoops_;
    Invoke(&Extras::onLoop);
    // When a callback pauses the tween, the time left stays in loopTime_ for the next advance.
    if (killed_ || !playing_) return;
    if (duration_ <= 0 && loops_ < 0) break;  // an empty endless tween loops once a frame
  }
  if (loops_ >= 0 && completedLoops_ >= loops_) {
    loopTime_ = duration_;
    Invoke(&Extras::onStep);
    if (!killed_) Finish();
    return;
  }
  Render(completedLoops_, loopTime_);
  if (!killed_) Invoke(&Extras::onStep);
}

// The result speaks for the sequence, not this tween: false means the owner was killed and its
// pass must stop, while a tween whose own link failed still lets the others play.
bool Tween::SeekFromSequence(float time) {
  if (!Linked()) return !owner_->killed_;
  const float active = time - delay_;
  if (active < 0) {
    // A tween that has not moved is left alone, so it does not write over a value that an earlier
    // tween is still animating.
    if (started_ && (completedLoops_ > 0 || loopTime_ > 0 || complete_)) {
      Render(0, 0);
      completedLoops_ = 0;
      loopTime_ = 0;
      complete_ = false;
    }
    return !owner_->killed_;
  }
  StartIfDue();
  if (owner_->killed_) return false;
  const float span = duration_ * static_cast<float>(loops_);
  // An empty tween has a span of 0, so it goes straight to its end once the delay is over.
  if (active >= span) {
    // Later passes find it complete and return without rendering or calling onComplete again.
    if (complete_) return true;
    completedLoops_ = loops_;
    loopTime_ = duration_;
    Render(loops_ - 1, duration_);
    if (owner_->killed_) return false;
    Invoke(&Extras::onStep);
    if (owner_->killed_) return false;
    complete_ = true;
    Invoke(&Extras::onComplete);
    return !owner_->killed_;
  }
  // With a duration of 2, three loops and 5 seconds active, this gives loop 2 with 1 second
  // played.
  int loop = duration_ > 0 ? static_cast<int>(active / duration_) : 0;
  // Rounding in the division can reach loops_ just short of the span, so the index is held to the
  // last loop.
  if (loop > loops_ - 1) loop = loops_ - 1;
  // Going back inside the span clears the mark, so the end is rendered and reported again when
  // next reached.
  complete_ = false;
  completedLoops_ = loop;
  loopTime_ = active - duration_ * static_cast<float>(loop);
  Render(loop, loopTime_);
  if (owner_->killed_) return false;
  Invoke(&Extras::onStep);
  return !owner_->killed_;
}

}  // namespace tween
