#include "Registration.h"

#include "boot/Main.h"
#include "common/CommonBindings.h"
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
  RegisterContentComponents();
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
    BindCommon(lua);
    BindNet(lua);
    BindContent(lua);
  };
}

}  // namespace cli
