#include "boot/Main.h"

#include "assets/PoolManager.h"
#include "boot/FirstMain.h"
#include "boot/UiSetup.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Time.h"
#include "platform/ActivationReport.h"
#include "script/LuaManager.h"
#include "ui/Element.h"

namespace Velmora {

void Main::OnStart() {
  Instance = this;
  engine::Screen::sleepTimeout = -1;
  SetUpUi();
  LuaManager::mainHost = Object().ComponentPtr(this);
  LuaManager::Initialize();
  started_ = true;
  startFrame_ = engine::Time::frameCount;
  StartRoutine(OnUpLoadActivate());
}

engine::Routine Main::OnUpLoadActivate() {
  return ActivationReport::Run();
}

void Main::OnFrame() {
  // The engine runs a component's first frame step in the frame it started in; the scripts'
  // frames begin with the next one.
  if (!started_ || engine::Time::frameCount == startFrame_) return;
  LuaManager::Update();
  Dravik::PoolManager::Instance()->Update();
}

void Main::OnPause(bool paused) {
  if (!started_) return;
  // Saves before the scripts are told of the pause; a resume saves nothing.
  if (paused) LuaManager::SaveData();
  LuaManager::OnPause(paused);
}

void Main::OnQuit() {
  if (!started_) return;
  LuaManager::SaveData();
  LuaManager::Quit();
}

void Main::OnDestroyed() {
  if (Instance == this) Instance = nullptr;
}

void RegisterBootComponents() {
  engine::ComponentRegistry::Register<FirstMain>("FirstMain");
  engine::ComponentRegistry::Register<Main>("Main");
  // Every button click reaches the scripts before the button's own handling.
  ui::Button::clickHook = [] {
    if (LuaManager::luaClick) LuaManager::RunHook("MainClick", LuaManager::luaClick);
  };
}

}  // namespace Velmora
