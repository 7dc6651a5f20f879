#pragma once
// Making tweens: each factory builds a tween, hands it to the controller (which runs it from
// the next advance) and returns it for settings.
//
//   auto t = tween::To<float>([&] { return alpha; }, [&](float v) { alpha = v; }, 1.0f, 0.5f);
//   t->SetEase(tween::Ease::SineOut).SetLoops(2, tween::LoopType::Yoyo);
//   auto s = tween::NewSequence();
//   s->Append(tween::MakeTo<float>(get, set, 2.0f, 1.0f)).AppendInterval(0.5f).AppendCallback(done);
//
// The Make... forms build a tween without handing it to the controller, for sequences.

#include <memory>
#include <vector>

#include "tween/Controller.h"
#include "tween/PathTween.h"
#include "tween/Sequence.h"
#include "tween/ValueTween.h"

namespace tween {

template <class T>
std::shared_ptr<ValueTween<T>> MakeTo(typename ValueTween<T>::Getter get, typename ValueTween<T>::Setter set,
                                      T end, float duration) {
  return std::make_shared<ValueTween<T>>(std::move(get), std::move(set), end, duration);
}

template <class T>
std::shared_ptr<ValueTween<T>> To(typename ValueTween<T>::Getter get, typename ValueTween<T>::Setter set,
                                  T end, float duration) {
  auto t = MakeTo<T>(std::move(get), std::move(set), end, duration);
  Controller::Instance().Add(t);
  return t;
}

inline std::shared_ptr<PathTween> Path(PathTween::Getter get, PathTween::Setter set,
                                       std::vector<engine::Vector3> waypoints, float duration,
                                       PathKind kind = PathKind::Linear) {
  auto t = std::make_shared<PathTween>(std::move(get), std::move(set), std::move(waypoints), duration, kind);
  Controller::Instance().Add(t);
  return t;
}

inline std::shared_ptr<Sequence> NewSequence() {
  auto s = std::make_shared<Sequence>();
  Controller::Instance().Add(s);
  return s;
}

}  // namespace tween
