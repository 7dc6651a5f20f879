#include "Registration.h"

#include "boot/Main.h"
#include "common/CommonBindings.h"
#include "engine/LifecycleLog.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"

namespace cli {

void RegisterComponents() {
  engine::RegisterEngineComponents();
  Velmora::RegisterBootComponents();
  RegisterCommonComponents();
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
    BindCommon(lua);
  };
}

}  // namespace cli
