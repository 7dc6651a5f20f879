#pragma once
// The boot scene's component: shows the loading panel and drives its bar while "Scene1" loads
// in the background, then lets the switch happen.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "ui/Package.h"

namespace Velmora {

class FirstMain : public engine::Component {
 public:
  static inline FirstMain* Instance = nullptr;
  // The animated loading figure; a scene file names it with the field "loadingAnimation".
  engine::SceneObject* loadingAnimation = nullptr;

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"loadingAnimation"}; }
  void InitLoadingPanel();
  float Progress() const { return prgValue; }

 protected:
  void OnStart() override;
  void OnDestroyed() override;

 private:
  void SetLoadingPercent(float add);
  engine::Routine LoadGameScene();

  std::string loadingAnimationName_;
  std::unique_ptr<ui::Window> loadingPanel;
  ui::Slider* loadingPrg = nullptr;
  float prgValue = 0;
};

}  // namespace Velmora
