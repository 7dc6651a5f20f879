/*
 * Runs the boot scene: OnStart sets up the UI, shows the loading panel and starts LoadGameScene,
 * which loads Scene1 while SetLoadingPercent moves the bar. The panel comes before the routine so
 * that the bar is in place when progress starts. The routine holds scene activation back until
 * prgValue reaches 100.
 */
#include "boot/FirstMain.h"

#include <nlohmann/json.hpp>

#include "boot/UiSetup.h"
#include "common/Log.h"
#include "engine/Scene.h"

namespace Velmora {

void FirstMain::Configure(const nlohmann::json& fields) {
  loadingAnimationName_ = fields.value("loadingAnimation", std::string());
}

void FirstMain::OnStart() {
  Instance = this;
  if (!loadingAnimationName_.empty()) loadingAnimation = engine::SceneObject::Find(loadingAnimationName_);
  if (loadingAnimation) loadingAnimation->KeepAcrossScenes();
  SetUpUi();
  InitLoadingPanel();
  StartRoutine(LoadGameScene());
}

void FirstMain::InitLoadingPanel() {
  ui::Packages::Add("GUI/Loading");
  auto window = std::make_unique<ui::Window>();
  window->contentPane = ui::Packages::CreateObject("Loading", "LoadingPanel");
  window->SetSize(ui::Root::width, ui::Root::height);
  window->Show();
  loadingPanel = std::move(window);
  // Null when the child is not a slider; progress still counts then.
  loadingPrg = dynamic_cast<ui::Slider*>(loadingPanel->contentPane->GetChild("loadBar"));
}

void FirstMain::SetLoadingPercent(float add) {
  int quarterBefore = static_cast<int>(prgValue / 25);
  prgValue += add;
  if (loadingPrg) loadingPrg->SetValue(prgValue);
  // Logs once on entering a new quarter: from 24.5, adding 1 gives 25.5, and 1 > 0 logs 25%.
  if (static_cast<int>(prgValue / 25) > quarterBefore)
    GM::Log::i("loading " + std::to_string(static_cast<int>(prgValue)) + "%");
}

engine::Routine FirstMain::LoadGameScene() {
  co_await engine::Wait::Seconds(0.02);
  auto load = engine::Scenes::LoadAsync("Scene1");
  load->allowSceneActivation = false;
  while (load->Progress() < 0.9f) {
    SetLoadingPercent(0.01f);
    co_await engine::Wait::EndOfFrame();
  }
  // Fills the rest at 1 a frame, so the bar is full before the switch is allowed.
  while (prgValue < 100) {
    SetLoadingPercent(1);
    co_await engine::Wait::EndOfFrame();
  }
  GM::Log::i("switching to Scene1");
  load->allowSceneActivation = true;
}

void FirstMain::OnDestroyed() {
  if (loadingPanel) loadingPanel->Dispose();
  if (Instance == this) Instance = nullptr;  // the boot scene is gone; leave no dangling instance
}

}  // namespace Velmora
