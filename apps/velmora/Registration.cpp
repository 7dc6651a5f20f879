/*
 * Fills the registry of component types that scene files name and sets the hook that gives a Lua
 * state its classes. The component types are registered at once, whereas the hook is only stored
 * and binds nothing until it is called with a state.
 */
#include "Registration.h"

#include "assets/AssetBindings.h"
#include "assets/UtilsBindings.h"
#include "audio/AudioBindings.h"
#include "base/BaseBindings.h"
#include "boot/Main.h"
#include "common/CommonBindings.h"
#include "content/ContentBindings.h"
#include "engine/Engine.h"
#include "net/NetBindings.h"
#include "platform/PlatformBindings.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/engine/EngineBindings.h"
#include "tween/TweenBindings.h"
#include "ui/UiBindings.h"
#include "view/ViewBindings.h"

namespace cli {

// PackResCommand calls this as well, to check templates, so it has to work without a running game
// or a Lua state.
void RegisterComponents() {
  engine::RegisterEngineComponents();
  Velmora::RegisterBootComponents();
  RegisterCommonComponents();
  RegisterAssetComponents();
  RegisterContentComponents();
  RegisterPlatformComponents();
  RegisterAudioComponents();
  RegisterViewComponents();
  // Any order: a class may name a base registered after it.
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
    BindAssets(lua);
    BindAudio(lua);
    BindBase(lua);
    BindCommon(lua);
    BindContent(lua);
    BindNet(lua);
    BindPlatform(lua);
    BindTween(lua);
    ui::BindUi(lua);
    BindUtils(lua);
    BindView(lua);
  };
}

}  // namespace cli
