// The content delivery classes as the scripts see them, and their component type names.

#include "content/ContentBindings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "content/LaunchManager.h"
#include "content/LoaderFetcher.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneObject.h"
#include "luabind/State.h"

using Velmora::LaunchManager;

namespace {

using ScriptCallback = std::function<void(std::string)>;

// The scene object owns the component: scripts get a handle that dies with it.
std::weak_ptr<LaunchManager> InstanceHandle() {
  LaunchManager* self = LaunchManager::instance;
  if (!self) return {};
  return std::static_pointer_cast<LaunchManager>(self->Object().ComponentPtr(self));
}

// A destroyed component stays allocated until the end of its frame, so a script's handle
// still reaches it; as the instance it would outlive its memory.
void SetInstance(LaunchManager* component) {
  if (component && component->IsDestroyed())
    throw std::invalid_argument("attempt to use a destroyed Velmora.LaunchManager");
  LaunchManager::instance = component;
}

}  // namespace

void BindContent(luabind::State& lua) {
  lua.Class<LaunchManager>("Velmora.LaunchManager")
      .AliveWhile([](const LaunchManager& m) { return !m.IsDestroyed(); })
      .Method("CheckExtractResource",
              [](LaunchManager& self, ScriptCallback onResCallback) {
                self.CheckExtractResource(std::move(onResCallback));
              })
      .Method("CheckUpdate",
              [](LaunchManager& self, std::string url, ScriptCallback onUpadateCallback, int32_t resVersion,
                 int32_t patchVersion) {
                self.CheckUpdate(url, std::move(onUpadateCallback), resVersion, patchVersion);
              })
      .StaticMethod("md5file", [](std::string file) { return LaunchManager::md5file(file); })
      .StaticProperty("instance", &InstanceHandle, &SetInstance);
}

void RegisterContentComponents() {
  engine::ComponentRegistry::Register<LaunchManager>("LaunchManager");
  Velmora::InstallLoaderFetcher();
}
