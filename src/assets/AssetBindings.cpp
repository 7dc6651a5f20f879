// Script bindings of the asset manager, its cache and the object pools.

#include "assets/AssetBindings.h"

#include "assets/AssetManager.h"
#include "assets/PoolManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Handles.h"
#include "luabind/State.h"
#include "script/AnyAsset.h"
#include "ui/ToolkitComponents.h"

using engine::SceneObject;
using engine::Transform;

// Most script names map straight to member functions; lambdas stand in where the C++ signature
// does not suit a script. Assets cross the border wrapped in AnyAsset: the cacheObj getter wraps
// one and PushCache takes the asset back out. AssetManager's data fields come from
// AssetManager::Fields(), the same table that Configure reads from scene data, so a field added
// there reaches both.
void BindAssets(luabind::State& lua) {
  lua.Class<CacheObject>("CacheObject")
      .Property("startTick", [](const CacheObject& c) { return c.startTick; })
      .Property("cacheObj", [](const CacheObject& c) { return AnyAsset{c.cacheObj}; })
      .Property("cacheName", [](const CacheObject& c) { return c.cacheName; });

  lua.Class<AssetManager>("AssetManager")
      .Base<engine::Component>()
      .StaticProperty("Instance", [] { return HandleOf(AssetManager::Instance()); })
      .Method("initMode", &AssetManager::initMode)
      .Method("LoadAssetGameObject", &AssetManager::LoadAssetGameObject)
      .Method("LoadAssetGameObjectAsync", &AssetManager::LoadAssetGameObjectAsync)
      .Method("LoadAssetTexture2DAsync", &AssetManager::LoadAssetTexture2DAsync)
      .Method("UnloadAsset", &AssetManager::UnloadAsset)
      .Method("QueryCache", &AssetManager::QueryCache)
      .Method("PushCache", [](AssetManager& m, std::string path,
                              AnyAsset obj) { m.PushCache(path, std::move(obj.asset)); })
      .Method("ClearCache", &AssetManager::ClearCache)
      .Fields(AssetManager::Fields());

  using Dravik::PoolManager;
  using ScriptSpawn = std::function<std::weak_ptr<SceneObject>(std::weak_ptr<SceneObject>)>;
  lua.Class<PoolManager>("Dravik.PoolManager")
      .StaticProperty("Instance", [] { return PoolManager::Instance(); })
      .Method("Update", &PoolManager::Update)
      .Method("WarmPool", &PoolManager::WarmPool)
      .Method("SpawnObjectAsync",
              [](PoolManager& p, std::shared_ptr<engine::Template> prefab, ScriptSpawn onSpawnComplete) {
                PoolManager::SpawnCallback done;
                // Without a script callback `done` stays empty and is passed on like that; a
                // wrapper around an empty function would throw std::bad_function_call when called.
                if (onSpawnComplete)
                  done = [fn = std::move(onSpawnComplete)](std::shared_ptr<SceneObject> object) {
                    // The script's return value is dropped: whatever it returns, the spawn carries
                    // on with the object it was given.
                    fn(object);
                    return object;
                  };
                p.SpawnObjectAsync(prefab, std::move(done));
              })
      .Method("ReleaseObject", &PoolManager::ReleaseObject)
      .Method("PrintStatus", &PoolManager::PrintStatus)
      .Property(
          "root", [](const PoolManager& p) { return p.root; },
          [](PoolManager& p, Transform* t) {
            // The aliasing constructor makes a pointer that shares ownership of the scene object
            // but points at its transform. Passing nil from a script clears the root.
            p.root = t ? std::shared_ptr<Transform>(t->Object().shared_from_this(), t) : nullptr;
          })
      .Field("logStatus", &PoolManager::logStatus);
}

void RegisterAssetComponents() {
  engine::ComponentRegistry::Register<AssetManager>("AssetManager");
  ui::RegisterToolkitComponents();
}
