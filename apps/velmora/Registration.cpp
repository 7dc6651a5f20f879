#include "Registration.h"

#include "assets/AssetBindings.h"
#include "boot/Main.h"
#include "common/CommonBindings.h"
#include "common/UtilsBindings.h"
#include "content/ContentBindings.h"
#include "engine/LifecycleLog.h"
#include "net/NetBindings.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "view/ViewBindings.h"

namespace cli {

void RegisterComponents() {
  engine::RegisterEngineComponents();
  Velmora::RegisterBootComponents();
  RegisterCommonComponents();
  RegisterAssetComponents();
  RegisterContentComponents();
  RegisterViewComponents();
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
    BindCommon(lua);
    BindAssets(lua);
    BindUtils(lua);
    BindNet(lua);
    BindContent(lua);
    BindView(lua);
  };
}

}  // namespace cli
