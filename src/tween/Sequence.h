#pragma once
// A timeline of tweens and callbacks that plays as one tween: it has its own delay, loops,
// ease and callbacks, and the controller advances only the sequence. Tweens placed in it
// must not have started, loop for ever or be speed-based (their length must be known); once
// the sequence starts, neither it nor its tweens can change.
//
// Each pass shows the tweens in order of their start time (later ones win where two
// animate the same value) and runs the callbacks whose time it passes going forward; a
// callback shares its time with a tween that starts then, and runs first. Going backwards (a
// yoyo loop, a rewind) shows the tweens in reverse order and runs no callback. Incremental
// loops play a sequence like restart loops.

#include <memory>
#include <vector>

#include "tween/Tween.h"

namespace tween {

class Sequence : public Tween {
 public:
  // Sequences ease linearly unless told otherwise: their tweens carry their own eases.
  Sequence() : Tween(0) { SetEase(Ease::Linear); }

  // After everything placed so far.
  Sequence& Append(std::shared_ptr<Tween> tween);
  // At the same time as the tween placed last (the start when there is none).
  Sequence& Join(std::shared_ptr<Tween> tween);
  // At `time` seconds from the sequence's start.
  Sequence& Insert(float time, std::shared_ptr<Tween> tween);
  // An empty gap after everything placed so far.
  Sequence& AppendInterval(float seconds);
  Sequence& AppendCallback(Callback f);
  Sequence& InsertCallback(float time, Callback f);

 protected:
  void Begin() override;
  void Apply(float share, int loop) override;
  void ShowStart() override;
  void Release() override;

 private:
  struct Item {
    float start;
    std::shared_ptr<Tween> tween;
  };
  struct Cue {
    float time;
    Callback f;
    bool fired = false;
  };

  void CheckOpen() const;
  float End() const;
  void Place(float time, std::shared_ptr<Tween> tween);
  bool Forward(float time, int epoch);
  // Fires the cues from `next` on up to time `until` that have not fired, moving `next` past
  // them. False when one killed the sequence or moved it elsewhere.
  bool FireCues(size_t& next, float until, int epoch);
  bool Backward(float time, int epoch);

  std::vector<Item> items_;  // by start time, in placing order among equals
  std::vector<Cue> cues_;    // by time, likewise
  float lastPlaced_ = 0;
  float gapEnd_ = 0;  // the end of the last interval
  float shown_ = 0;   // the time the last pass showed
  int shownLoop_ = 0;
};

}  // namespace tween
