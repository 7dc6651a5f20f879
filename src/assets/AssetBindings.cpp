// Script bindings of assets, pools and the scene UI types they pass.

#include "assets/AssetBindings.h"

#include "assets/AssetManager.h"
#include "assets/PoolManager.h"
#include "engine/ComponentRegistry.h"
#include "engine/Handles.h"
#include "luabind/State.h"
#include "script/AnyAsset.h"
#include "ui/Image.h"
#include "ui/RectBox.h"
#include "ui/SpriteButton.h"
#include "ui/ToolkitComponents.h"

using engine::SceneObject;
using engine::Transform;

// Tells the Lua state which C++ asset, UI, cache and pool types scripts can use and what each name
// there reads, writes or calls. The quoted strings are the script side of the contract, so
// changing one breaks the scripts that use it although the C++ still compiles. Members are bound
// directly where their C++ form suits scripts, and small lambdas adapt the others, such as
// wrapping a script function in a spawn callback. RegisterAssetComponents is a separate step that
// fills the component registry and needs no Lua state.
void BindAssets(luabind::State& lua) {
  using engine::Vector2;
  lua.Class<engine::Asset>("Engine.Asset")
      .Property("name", [](const engine::Asset& a) { return a.Name(); })
      .Property("isDestroyed", [](const engine::Asset& a) { return a.IsDestroyed(); })
      .Method("Destroy", [](engine::Asset& a) { a.Destroy(); });
  // name reads ObjectName() here, where the Engine.Asset property of the same name reads Name().
  lua.Class<engine::Template>("Engine.Template")
      .Base<engine::Asset>()
      .Property("name", [](const engine::Template& t) { return t.ObjectName(); });
  lua.Class<engine::Texture2D>("Engine.Texture2D")
      .Base<engine::Asset>()
      .Property("width", [](const engine::Texture2D& t) { return t.Width(); })
      .Property("height", [](const engine::Texture2D& t) { return t.Height(); });
  // Bound without Engine.Asset as its base, so isDestroyed and Destroy are not offered on a sprite
  // through this class. The four numbers come from Rect(), and no property has a setter.
  lua.Class<engine::Sprite>("Engine.Sprite")
      .Property("name", [](const engine::Sprite& s) { return s.Name(); })
      .Property("texture", [](const engine::Sprite& s) { return s.Texture(); })
      .Property("x", [](const engine::Sprite& s) { return s.Rect().x; })
      .Property("y", [](const engine::Sprite& s) { return s.Rect().y; })
      .Property("width", [](const engine::Sprite& s) { return s.Rect().width; })
      .Property("height", [](const engine::Sprite& s) { return s.Rect().height; });
  lua.Class<engine::SpriteAtlas>("Engine.SpriteAtlas")
      .Base<engine::Asset>()
      .Property("atlasName", [](const engine::SpriteAtlas& a) { return a.AtlasName(); })
      .Property("spriteCount", [](const engine::SpriteAtlas& a) { return a.SpriteCount(); })
      .Method("GetSprite", [](const engine::SpriteAtlas& a, std::string name) { return a.GetSprite(name); });

  lua.Class<ui::Image>("UI.Image")
      .Base<engine::Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<ui::Image>(o); })
      .Field("sprite", &ui::Image::sprite);
  // Makes the getter and setter for one sprite slot of a button. The slots sit inside the nested
  // spriteState, and C++ has no member pointer that reaches through it from SpriteButton, so Field
  // cannot bind them. With &ui::SpriteState::pressedSprite the getter returns
  // b.spriteState.pressedSprite as a shared_ptr copy, which shares ownership of the sprite. The
  // member pointer is captured by value, so the lambdas do not depend on this function's locals.
  auto state = [](std::shared_ptr<engine::Sprite> ui::SpriteState::*member) {
    return std::make_pair([member](const ui::SpriteButton& b) { return b.spriteState.*member; },
                          [member](ui::SpriteButton& b, std::shared_ptr<engine::Sprite> s) {
                            // An empty pointer is stored like any other and clears the slot.
                            b.spriteState.*member = std::move(s);
                          });
  };
  auto highlighted = state(&ui::SpriteState::highlightedSprite);
  auto pressed = state(&ui::SpriteState::pressedSprite);
  auto selected = state(&ui::SpriteState::selectedSprite);
  auto disabled = state(&ui::SpriteState::disabledSprite);
  lua.Class<ui::SpriteButton>("UI.SpriteButton")
      .Base<engine::Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<ui::SpriteButton>(o); })
      .Field("interactable", &ui::SpriteButton::interactable)
      .Property("highlightedSprite", highlighted.first, highlighted.second)
      .Property("pressedSprite", pressed.first, pressed.second)
      .Property("selectedSprite", selected.first, selected.second)
      .Property("disabledSprite", disabled.first, disabled.second);
  // Both getters return a Vector2 by value, so changing the returned vector does not move or
  // resize the box; a whole vector has to be assigned. Position goes through SetAnchoredPosition,
  // while size is written straight to the member.
  lua.Class<ui::RectBox>("UI.RectBox")
      .Base<engine::Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<ui::RectBox>(o); })
      .Property(
          "size", [](const ui::RectBox& r) { return r.size; }, [](ui::RectBox& r, Vector2 s) { r.size = s; })
      .Property(
          "anchoredPosition", [](const ui::RectBox& r) { return r.AnchoredPosition(); },
          [](ui::RectBox& r, Vector2 p) { r.SetAnchoredPosition(p); });

  // Read-only view of a cache entry. cacheObj is wrapped in AnyAsset, the type PushCache on
  // AssetManager accepts and unwraps again.
  lua.Class<CacheObject>("CacheObject")
      .Property("startTick", [](const CacheObject& c) { return c.startTick; })
      .Property("cacheObj", [](const CacheObject& c) { return AnyAsset{c.cacheObj}; })
      .Property("cacheName", [](const CacheObject& c) { return c.cacheName; });

  // The instance is looked up each time the getter runs, not once at binding. The three fields are
  // bound as bare members, so no method of the manager runs when one is set.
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
      .Field("loadMode", &AssetManager::loadMode)
      .Field("clearCacheDuration", &AssetManager::clearCacheDuration)
      .Field("cacheDataResidentTime", &AssetManager::cacheDataResidentTime);

  using Dravik::PoolManager;
  using ScriptSpawn = std::function<std::weak_ptr<SceneObject>(std::weak_ptr<SceneObject>)>;
  lua.Class<PoolManager>("Dravik.PoolManager")
      .StaticProperty("Instance", [] { return PoolManager::Instance(); })
      .Method("Update", &PoolManager::Update)
      .Method("WarmPool", &PoolManager::WarmPool)
      .Method("SpawnObjectAsync",
              [](PoolManager& p, std::shared_ptr<engine::Template> prefab, ScriptSpawn onSpawnComplete) {
                // Stays empty when the script gives no function, so that the manager gets an empty
                // callback and not a wrapper whose call would throw std::bad_function_call.
                PoolManager::SpawnCallback done;
                if (onSpawnComplete)
                  done = [fn = std::move(onSpawnComplete)](std::shared_ptr<SceneObject> object) {
                    // The script function receives a weak reference, so holding on to it does not
                    // keep the object alive. Its return value is dropped, and the pool gets back
                    // the object it passed in.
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
            // The pointer shares ownership with the scene object but points at its transform, so
            // the pool's root keeps the whole object alive. The object must already be owned by a
            // shared_ptr, or shared_from_this throws; a null transform clears the root.
            p.root = t ? std::shared_ptr<Transform>(t->Object().shared_from_this(), t) : nullptr;
          })
      .Field("logStatus", &PoolManager::logStatus);
}

// Uses the same name for AssetManager as its script class, though the registry and the Lua binding
// are filled independently.
void RegisterAssetComponents() {
  engine::ComponentRegistry::Register<AssetManager>("AssetManager");
  ui::RegisterToolkitComponents();
}
