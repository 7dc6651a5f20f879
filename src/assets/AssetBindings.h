#pragma once
// The asset subsystem's script bindings and scene-file components.
//
// BindAssets (after BindEngine, whose Engine.Component the components extend and whose
// Engine.Vector2 they take) registers:
//   Engine.Asset        name, isDestroyed (get), Destroy()
//   Engine.Template     (an Asset) name: the root object's name
//   Engine.Texture2D    (an Asset) width, height (get)
//   Engine.Sprite       name, texture, x, y, width, height (get)
//   Engine.SpriteAtlas  (an Asset) atlasName, spriteCount (get), GetSprite(name)
//   UI.Image            (a Component) static Of(obj); sprite (get, set)
//   UI.SpriteButton     (a Component) static Of(obj); interactable, highlightedSprite,
//                       pressedSprite, selectedSprite, disabledSprite (get, set)
//   UI.RectBox          (a Component) static Of(obj); size, anchoredPosition (get, set)
//   CacheObject         startTick, cacheObj, cacheName (get)
//   AssetManager        (a Component) static Instance; initMode, LoadAssetGameObject,
//                       LoadAssetGameObjectAsync, LoadAssetTexture2DAsync, UnloadAsset,
//                       QueryCache, PushCache, ClearCache; loadMode, clearCacheDuration,
//                       cacheDataResidentTime (get, set)
//   Dravik.PoolManager  static Instance; Update, WarmPool, SpawnObjectAsync, ReleaseObject,
//                       PrintStatus; root, logStatus (get, set)
// Assets reach the scripts as the class of what they are (a cached template is a Template).

namespace luabind {
class State;
}

void BindAssets(luabind::State& lua);

// "AssetManager" and the scene UI's components ("Image", "SpriteButton", "RectBox",
// "ListLayout").
void RegisterAssetComponents();
