#pragma once
// The asset subsystem's script bindings and scene-file components.
//
// BindAssets registers (the assets themselves are BindEngine's, the scene UI's components
// BindUi's):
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
