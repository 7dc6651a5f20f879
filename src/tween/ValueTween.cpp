/*
 * Moves one value from start to end: Begin fixes the start and the change once, and Apply then
 * works out each frame's value from those two and passes it to the setter.
 */
#include "tween/ValueTween.h"

#include <stdexcept>

#include "tween/Values.h"

namespace tween {

template <class T>
ValueTween<T>::ValueTween(Getter get, Setter set, T end, float duration)
    : Tween(duration), set_(std::move(set)), to_(end), get_(std::move(get)) {
  if (!get_ || !set_) throw std::invalid_argument("a tween needs both a getter and a setter");
}

template <class T>
ValueTween<T>& ValueTween<T>::From(T start) {
  CheckChangeable();
  from_ = start;
  hasFrom_ = true;
  return *this;
}

template <class T>
ValueTween<T>& ValueTween<T>::SetRelative(bool relative) {
  CheckChangeable();
  relative_ = relative;
  return *this;
}

template <class T>
ValueTween<T>& ValueTween<T>::SetSpeedBased(bool speedBased) {
  Tween::SetSpeedBased(speedBased);
  return *this;
}

template <class T>
void ValueTween<T>::Begin() {
  if (!hasFrom_) from_ = get_();
  change_ = relative_ ? to_ : to_ - from_;
  // Needs change_ from the line above: a change of 10 at speed 5 gives 2 seconds.
  if (SpeedBased()) DurationFromSpeed(Size(change_));
}

template <class T>
void ValueTween<T>::Apply(float share, int loop) {
  T base = from_;
  // Each finished loop shifts the base by one change: from 10 with change 5, loop 2 starts at 20.
  if (GetLoopType() == LoopType::Incremental && loop > 0) base = from_ + change_ * static_cast<float>(loop);
  set_(base + change_ * share);
}

template <class T>
void ValueTween<T>::Release() {
  get_ = nullptr;
  set_ = Setter();
  Tween::Release();
}

// The template bodies are in this file, so a new value type needs a line here and an extern one in
// the header.
template class ValueTween<float>;
template class ValueTween<engine::Vector2>;
template class ValueTween<engine::Vector3>;
template class ValueTween<engine::Color>;

}  // namespace tween
