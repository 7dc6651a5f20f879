#pragma once
// The main scene's host component: starts the script host and forwards every frame, pause,
// resume and quit of the app to the scripts.

#include <cstdint>

#include "engine/Component.h"

namespace Velmora {

class Main : public engine::Component {
 public:
  static inline Main* Instance = nullptr;

  // The device activation report, started at the end of the start step.
  engine::Routine OnUpLoadActivate();

 protected:
  void OnStart() override;
  void OnFrame() override;
  void OnPause(bool paused) override;
  void OnQuit() override;
  void OnDestroyed() override;

 private:
  // Set once the script start has finished: a start that failed leaves the hooks half bound,
  // and nothing is forwarded to them.
  bool started_ = false;
  int64_t startFrame_ = 0;
};

void RegisterBootComponents();

}  // namespace Velmora
