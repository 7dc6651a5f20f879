#pragma once
// The main-thread dispatcher: a component that must sit in the running scene. Any thread posts
// actions; they run on the main thread in posting order during the dispatcher's next frame
// step (in an unpaced run: the first frame step after the frame it was posted in). A post from
// the main thread runs at once. With no dispatcher in the scene a post is dropped with an error
// line.

#include <functional>

#include "engine/Component.h"

namespace engine {

class Dispatcher : public Component {
 public:
  static void Post(std::function<void()> action);

  // The calling thread becomes the main thread (the player does this).
  static void SetMainThread();
  static bool IsMainThread();

 protected:
  void OnWake() override;
  void OnFrame() override;
  void OnDestroyed() override;
};

}  // namespace engine
