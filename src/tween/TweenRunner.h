#pragma once
// The component that advances the tween controller in the frame loop, on the frame's game
// and real deltas. One lives on a scene object kept across scenes; Ensure makes it when it
// is missing (the script bindings do so whenever a script makes a tween).

#include <memory>

#include "engine/Component.h"

namespace tween {

class TweenRunner : public engine::Component {
 public:
  static void Ensure();

 protected:
  void OnFrame() override;
};

// A tween made for a script, with a runner there to advance it.
template <class T>
std::shared_ptr<T> Started(std::shared_ptr<T> tween) {
  TweenRunner::Ensure();
  return tween;
}

}  // namespace tween
