#include "Registration.h"

#include "assets/AssetBindings.h"
#include "audio/AudioBindings.h"
#include "boot/Main.h"
#include "common/CommonBindings.h"
#include "common/UtilsBindings.h"
#include "content/ContentBindings.h"
#include "engine/LifecycleLog.h"
#include "net/NetBindings.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"

namespace cli {

void RegisterComponents() {
  engine::RegisterEngineComponents();
  Velmora::RegisterBootComponents();
  RegisterCommonComponents();
  RegisterAssetComponents();
  RegisterContentComponents();
  RegisterAudioComponents();
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
    BindCommon(lua);
    BindAssets(lua);
    BindUtils(lua);
    BindNet(lua);
    BindContent(lua);
    BindAudio(lua);
  };
}

}  // namespace cli
