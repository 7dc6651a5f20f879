#pragma once
// AssetManager: the one entry point for asset loads. A component singleton on an object of the
// main scene ("AssetManager" in scene files, fields "loadMode", "clearCacheDuration",
// "cacheDataResidentTime"). It sends each load to the loader of its loadMode, runs asynchronous
// loads as frame routines on itself, answers the engine's late atlas requests, and keeps a
// timed cache of assets by path.
//
// Cache: an entry lives cacheDataResidentTime seconds of realtime after its last push (a query
// does not renew it). Every clearCacheDuration seconds of game time (negative: never; 0: every
// frame) a sweep removes the entries whose time has run out; the time past the interval carries
// over to the next one. Removing an entry drops the cache's hold only.
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "assets/CacheObject.h"
#include "assets/IAssetLoader.h"
#include "common/AssetLoadMode.h"
#include "common/Singleton.h"
#include "engine/ComponentFields.h"
#include "engine/SpriteAtlases.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"

class AssetManager : public SingletonMono<AssetManager> {
 public:
  AssetManager();

  AssetLoadMode loadMode = AssetLoadMode::AssetBundler;
  float clearCacheDuration = 60;
  float cacheDataResidentTime = 300;
  float cacheTimeTemp = 0;
  std::shared_ptr<IAssetLoader> editorLoader;
  std::shared_ptr<IAssetLoader> abLoader;
  std::map<std::string, std::shared_ptr<CacheObject>> cacheDataDic;

  // Sets the three settings and makes both loaders anew (the bundle manifest is loaded once per
  // process). Must come before any load; throws std::runtime_error when AssetBundler-mode
  // loading has no manifest (the settings are set, the loaders are not replaced).
  void initMode(AssetLoadMode mode, float duration, float time);

  // The loads throw std::runtime_error before initMode. A loadMode of neither value gives
  // nothing (no callback for the asynchronous ones).
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& path, engine::AssetType type);
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& path) {
    return engine::AssetAs<T>(LoadAsset(path, T::kType));
  }
  // onLoadComplete is required (std::invalid_argument without one).
  void LoadAssetAsync(const std::string& abName, engine::AssetType type,
                      IAssetLoader::Callback onLoadComplete);
  template <class T>
  void LoadAssetAsync(const std::string& abName, std::function<void(std::shared_ptr<T>)> onLoadComplete) {
    if (!onLoadComplete) throw std::invalid_argument("LoadAssetAsync needs a completion callback");
    LoadAssetAsync(abName, T::kType,
                   [done = std::move(onLoadComplete)](std::shared_ptr<engine::Asset> asset) {
                     done(engine::AssetAs<T>(asset));
                   });
  }

  std::shared_ptr<engine::Template> LoadAssetGameObject(const std::string& path);
  void LoadAssetGameObjectAsync(const std::string& abName,
                                std::function<void(std::shared_ptr<engine::Template>)> onLoadComplete);
  void LoadAssetTexture2DAsync(const std::string& abName,
                               std::function<void(std::shared_ptr<engine::Texture2D>)> onLoadComplete);
  // AssetBundler mode: the bundle loader's UnloadAsset; Editor mode: nothing.
  void UnloadAsset(const std::string& abName);

  // Logs "[AssetManager]加入缓存：" + path. A path already cached keeps its first object and
  // only has its time renewed.
  void PushCache(const std::string& path, std::shared_ptr<engine::Asset> obj);
  std::shared_ptr<CacheObject> QueryCache(const std::string& path) const;
  void ClearCache();

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return Fields().Keys(); }
  // All three are script-visible; "loadMode" is a value name or a number in scene files.
  static const engine::ComponentFields<AssetManager, AssetLoadMode, float, float>& Fields();

 protected:
  void OnWake() override;
  void OnFrame() override;
  void OnDestroyed() override;

 private:
  // The loader of loadMode, or nullptr for a mode of neither value; throws before initMode.
  IAssetLoader* CurrentLoader() const;
  void UpdateCache();

  std::mutex cacheLock_;
  engine::SpriteAtlases::Handler atlasHandler_;
  int atlasHandlerId_ = 0;
};
