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
#include "script/AnimationBindings.h"
#include "script/EngineBindings.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/ParticleBindings.h"
#include "tween/TweenBindings.h"
#include "ui/UiBindings.h"
#include "view/ViewBindings.h"

namespace cli {

void RegisterComponents() {
  engine::RegisterEngineComponents();
  Velmora::RegisterBootComponents();
  RegisterCommonComponents();
  RegisterAssetComponents();
  RegisterContentComponents();
  RegisterPlatformComponents();
  RegisterAudioComponents();
  RegisterViewComponents();
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindAnimation(lua);
    BindParticles(lua);
    BindScriptHost(lua);
    BindCommon(lua);
    BindAssets(lua);
    BindUtils(lua);
    BindNet(lua);
    BindContent(lua);
    BindPlatform(lua);
    BindAudio(lua);
    BindView(lua);
    BindEngineTypes(lua);
    BindTween(lua);
    BindBase(lua);
    ui::BindUi(lua);
  };
}

}  // namespace cli
