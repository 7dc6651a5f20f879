#pragma once
// The component that advances the tween controller in the frame loop, on the frame's game
// and real deltas. One lives on a scene object kept across scenes; Ensure makes it when it
// is missing (the script bindings do so whenever a script makes a tween).

#include "engine/Component.h"

namespace tween {

class TweenRunner : public engine::Component {
 public:
  static void Ensure();

 protected:
  void OnFrame() override;
};

}  // namespace tween
