/*
 * Plays tweens and callbacks on one timeline by turning its own share into a time and seeking each
 * tween to it. Placing keeps both lists sorted and the duration current, and is allowed only
 * before the start. Apply compares the new time with the one last shown and goes forward or
 * backward from there. User callbacks run in the middle of a pass and may kill or rewind the
 * sequence, so a pass carries the epoch it began with and stops when that has changed.
 */
#include "tween/Sequence.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tween {

void Sequence::CheckOpen() const {
  CheckChangeable();
  if (IsKilled()) throw std::logic_error("a killed sequence cannot change");
  if (started_) throw std::logic_error("a sequence cannot change once it has started");
}

float Sequence::End() const {
  float end = gapEnd_;
  for (const Item& item : items_) end = std::max(end, item.start + item.tween->Span());
  for (const Cue& cue : cues_) end = std::max(end, cue.time);
  return end;
}

void Sequence::Place(float time, std::shared_ptr<Tween> tween) {
  CheckOpen();
  if (!(time >= 0)) throw std::invalid_argument("a sequence's times must not be negative");
  if (!tween) throw std::invalid_argument("a sequence needs a tween, not nothing");
  if (tween->owner_) throw std::logic_error("the tween is already in a sequence");
  if (tween->started_ || tween->killed_)
    throw std::logic_error("a tween that has started cannot join a sequence");
  if (tween->loops_ < 0) throw std::logic_error("a tween in a sequence cannot loop for ever");
  if (tween->SpeedBased()) throw std::logic_error("a tween in a sequence cannot be speed-based");
  // The walk covers the enclosing sequences too, so an outer sequence cannot be placed inside one
  // it already holds.
  for (const Tween* s = this; s; s = s->owner_)
    if (s == tween.get()) throw std::logic_error("a sequence cannot hold itself");
  // Ownership is taken only after every check has passed, so a refused tween can still be used
  // elsewhere.
  tween->owner_ = this;
  auto at = std::upper_bound(items_.begin(), items_.end(), time,
                             [](float t, const Item& item) { return t < item.start; });
  items_.insert(at, Item{time, std::move(tween)});
  lastPlaced_ = time;
  duration_ = End();
}

Sequence& Sequence::Append(std::shared_ptr<Tween> tween) {
  Place(End(), std::move(tween));
  return *this;
}

Sequence& Sequence::Join(std::shared_ptr<Tween> tween) {
  Place(lastPlaced_, std::move(tween));
  return *this;
}

Sequence& Sequence::Insert(float time, std::shared_ptr<Tween> tween) {
  Place(time, std::move(tween));
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  CheckOpen();
  if (!(seconds >= 0)) throw std::invalid_argument("an interval must not be negative");
  // No item marks a gap, so its end is remembered here: after a tween ending at 2, an interval of
  // 0.5 makes the next Append start at 2.5.
  gapEnd_ = End() + seconds;
  duration_ = gapEnd_;
  return *this;
}

Sequence& Sequence::AppendCallback(Callback f) {
  return InsertCallback(End(), std::move(f));
}

Sequence& Sequence::InsertCallback(float time, Callback f) {
  CheckOpen();
  if (!(time >= 0)) throw std::invalid_argument("a sequence's times must not be negative");
  if (!f) throw std::invalid_argument("a sequence callback needs a function");
  auto at =
      std::upper_bound(cues_.begin(), cues_.end(), time, [](float t, const Cue& c) { return t < c.time; });
  cues_.insert(at, Cue{time, std::move(f)});
  duration_ = End();
  return *this;
}

void Sequence::Begin() {
  duration_ = End();
}

bool Sequence::FireCues(size_t& next, float until, int epoch) {
  for (; next < cues_.size() && cues_[next].time <= until; ++next) {
    if (cues_[next].fired) continue;
    // Marked before the call, so a callback that leads back into this sequence does not fire the
    // same cue again.
    cues_[next].fired = true;
    Invoke(cues_[next].f);
    if (IsKilled() || epoch != epoch_) return false;
  }
  return true;
}

bool Sequence::Forward(float time, int epoch) {
  size_t c = 0;
  for (const Item& item : items_) {
    // Cues due by this item's start run before the item is shown, which gives a callback its place
    // ahead of a tween starting at the same time.
    if (!FireCues(c, std::min(time, item.start), epoch)) return false;
    if (item.start > time) break;
    if (item.tween->IsKilled()) continue;
    if (!item.tween->SeekFromSequence(time - item.start) || epoch != epoch_) return false;
  }
  return FireCues(c, time, epoch);
}

bool Sequence::Backward(float time, int epoch) {
  // Moving back before a cue arms it for the next forward pass; at time 0 even a cue at 0 is
  // armed, though it is not later than the time.
  for (Cue& cue : cues_)
    if (cue.time > time || time <= 0) cue.fired = false;
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    if (it->tween->IsKilled()) continue;
    if (!it->tween->SeekFromSequence(time - it->start) || epoch != epoch_) return false;
  }
  return true;
}

void Sequence::Apply(float share, int loop) {
  const int epoch = epoch_;
  const float time = share * duration_;
  if (loop != shownLoop_) {
    shownLoop_ = loop;
    // A yoyo loop carries on from where the last one ended, while the other types first put every
    // tween back to its start.
    if (GetLoopType() != LoopType::Yoyo) {
      if (!Backward(0, epoch)) return;
      for (Cue& cue : cues_) cue.fired = false;
      shown_ = 0;
    }
  }
  const bool ok = time >= shown_ ? Forward(time, epoch) : Backward(time, epoch);
  // An interrupted pass must not record its time, since a rewind from a callback has already set
  // shown_ to 0.
  if (ok) shown_ = time;
}

void Sequence::ShowStart() {
  const int epoch = epoch_;
  if (!Backward(0, epoch)) return;
  shown_ = 0;
  shownLoop_ = 0;
}

void Sequence::Release() {
  // Others may still hold these tweens, so their functions are dropped explicitly instead of
  // waiting for the last pointer to go.
  for (Item& item : items_) item.tween->Release();
  cues_.clear();
  items_.clear();
  Tween::Release();
}

}  // namespace tween
