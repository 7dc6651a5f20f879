// The asset manager: loads by mode, the late atlas handler and the timed cache.

#include "assets/AssetManager.h"

#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/AssetBundleLoader.h"
#include "assets/EditorAssetLoader.h"
#include "assets/PathUtils.h"
#include "common/Log.h"
#include "engine/Time.h"

namespace {

// Keeps the loader alive while its routine runs, even if initMode replaces it meanwhile.
engine::Routine Holding(std::shared_ptr<IAssetLoader> loader, engine::Routine routine) {
  // Both parameters live in this coroutine's frame until the awaited routine ends. The loader's
  // routine reaches its members through a plain `this`, which would dangle if the last owner let
  // go earlier.
  co_await std::move(routine);
  (void)loader;
}

}  // namespace

// The handler captures `this`, so it is registered only in OnWake and must be removed in
// OnDestroyed.
AssetManager::AssetManager() {
  atlasHandler_ = [this](const std::string& atlasName, const engine::SpriteAtlases::Receiver& receiver) {
    // Before initMode an atlas request is answered with nothing; going on to LoadAsset would make
    // CurrentLoader throw inside the engine's request.
    if (!editorLoader || !abLoader) return receiver(nullptr);
    std::string bundle =
        PathUtils::GetAssetBundleNameWithPath(PathUtils::GetAtlasPath(atlasName), PathUtils::assetRoot());
    receiver(LoadAsset<engine::SpriteAtlas>(bundle));
  };
}

// May be called again: the loaders are replaced, and loads still running keep their old one
// through Holding.
void AssetManager::initMode(AssetLoadMode mode, float duration, float time) {
  loadMode = mode;
  clearCacheDuration = duration;
  cacheDataResidentTime = time;
  // Built into a local first because its constructor throws when no manifest is usable; both
  // loader members then stay as they were, and after a failed first call CurrentLoader still
  // reports that initMode is needed.
  auto bundles = std::make_shared<AssetBundleLoader>();
  editorLoader = std::make_shared<EditorAssetLoader>();
  abLoader = std::move(bundles);
}

IAssetLoader* AssetManager::CurrentLoader() const {
  if (!editorLoader || !abLoader)
    throw std::runtime_error(
        "AssetManager.initMode has not been called: call "
        "CS.AssetManager.Instance:initMode(CS.AssetLoadMode.AssetBundler, 10, 60) once in the scripts "
        "before the first load or sound, for example in Main() (the two numbers are the cache sweep's "
        "interval and how long an unused asset stays cached, in seconds)");
  switch (loadMode) {
    case AssetLoadMode::Editor:
      return editorLoader.get();
    case AssetLoadMode::AssetBundler:
      return abLoader.get();
  }
  // Reached when loadMode holds a number that is no enumerator, which LoadModeFrom can pass on
  // from scene data. LoadAsset then returns nothing, and LoadAssetAsync starts no load.
  return nullptr;
}

std::shared_ptr<engine::Asset> AssetManager::LoadAsset(const std::string& path, engine::AssetType type) {
  IAssetLoader* loader = CurrentLoader();
  return loader ? loader->LoadAsset(path, type) : nullptr;
}

void AssetManager::LoadAssetAsync(const std::string& abName, engine::AssetType type,
                                  IAssetLoader::Callback onLoadComplete) {
  if (!onLoadComplete) throw std::invalid_argument("LoadAssetAsync needs a completion callback");
  IAssetLoader* loader = CurrentLoader();
  if (!loader) return;
  // Finds the shared pointer that owns the chosen loader, since Holding needs ownership and
  // CurrentLoader gives a raw pointer.
  auto held = loader == abLoader.get() ? abLoader : editorLoader;
  StartRoutine(Holding(held, loader->LoadAssetAsync(abName, type, std::move(onLoadComplete))));
}

std::shared_ptr<engine::Template> AssetManager::LoadAssetGameObject(const std::string& path) {
  return LoadAsset<engine::Template>(path);
}

void AssetManager::LoadAssetGameObjectAsync(
    const std::string& abName, std::function<void(std::shared_ptr<engine::Template>)> onLoadComplete) {
  LoadAssetAsync<engine::Template>(abName, std::move(onLoadComplete));
}

void AssetManager::LoadAssetTexture2DAsync(
    const std::string& abName, std::function<void(std::shared_ptr<engine::Texture2D>)> onLoadComplete) {
  LoadAssetAsync<engine::Texture2D>(abName, std::move(onLoadComplete));
}

void AssetManager::UnloadAsset(const std::string& abName) {
  // Only bundles have holds to give back, so other modes do nothing. Unlike a load, this does not
  // throw before initMode.
  if (loadMode == AssetLoadMode::AssetBundler && abLoader) abLoader->UnloadAsset(abName);
}

void AssetManager::PushCache(const std::string& path, std::shared_ptr<engine::Asset> obj) {
  GM::Log::i("[AssetManager]加入缓存：" + path);
  std::lock_guard lock(cacheLock_);
  auto& entry = cacheDataDic[path];
  // An entry already cached under this path keeps its object and the one passed in is dropped;
  // only its tick is updated. To replace an asset, the old entry must go first.
  if (!entry) entry = std::make_shared<CacheObject>(path, std::move(obj));
  entry->UpdateTick();
}

// A hit does not update the entry's tick, so looking an asset up does not by itself keep it cached
// longer; pushing it again does.
std::shared_ptr<CacheObject> AssetManager::QueryCache(const std::string& path) const {
  auto it = cacheDataDic.find(path);
  return it == cacheDataDic.end() ? nullptr : it->second;
}

void AssetManager::ClearCache() {
  cacheDataDic.clear();
}

void AssetManager::UpdateCache() {
  // Erasing while walking the map itself would invalidate the loop's iterator. The copied pointers
  // also keep each entry alive past its erase, as its cacheName is still read for the log.
  std::vector<std::shared_ptr<CacheObject>> snapshot;
  snapshot.reserve(cacheDataDic.size());
  for (const auto& [path, entry] : cacheDataDic) snapshot.push_back(entry);
  for (const auto& entry : snapshot) {
    // With a tick of 100 and a resident time of 60, an entry stays at 160 and goes at the first
    // sweep after that.
    if (!(entry->startTick + cacheDataResidentTime < static_cast<float>(engine::Time::realtimeSinceStartup)))
      continue;
    cacheDataDic.erase(entry->cacheName);
    GM::Log::i("[AssetManager]过期清理：" + entry->cacheName);
  }
}

void AssetManager::OnFrame() {
  // A negative interval turns the sweep off; zero sweeps on every frame.
  if (clearCacheDuration < 0) return;
  cacheTimeTemp += engine::Time::deltaTime;
  if (cacheTimeTemp >= clearCacheDuration) {
    UpdateCache();
    // Subtracting instead of resetting carries the remainder over: with an interval of 10, a total
    // of 10.25 leaves 0.25 towards the next sweep. A long frame still causes one sweep, and what
    // is left counts on the following frames.
    cacheTimeTemp -= clearCacheDuration;
  }
}

void AssetManager::OnWake() {
  SingletonMono<AssetManager>::OnWake();
  // The id is kept because OnDestroyed needs it to remove the handler.
  atlasHandlerId_ = engine::SpriteAtlases::AddLateRequestHandler(atlasHandler_);
}

void AssetManager::OnDestroyed() {
  engine::SpriteAtlases::RemoveLateRequestHandler(atlasHandlerId_);
}

namespace {

AssetLoadMode LoadModeFrom(const nlohmann::json& mode, const char*) {
  // A value that is not text is read as the enumerator's number; null, an array or an object makes
  // the JSON library throw.
  if (!mode.is_string()) return static_cast<AssetLoadMode>(mode.get<int32_t>());
  std::string name = mode.get<std::string>();
  if (name == "Editor") return AssetLoadMode::Editor;
  if (name == "AssetBundler") return AssetLoadMode::AssetBundler;
  throw std::runtime_error("unknown load mode '" + name + "'");
}

}  // namespace

const engine::ComponentFields<AssetManager, AssetLoadMode, float, float>& AssetManager::Fields() {
  // Built once on first use and shared by Configure and the script binding. Only loadMode needs a
  // converter, because scene data may give it by name.
  static const engine::ComponentFields fields(
      engine::Field("loadMode", &AssetManager::loadMode, engine::FieldUse::SceneAndScript, &LoadModeFrom),
      engine::Field("clearCacheDuration", &AssetManager::clearCacheDuration),
      engine::Field("cacheDataResidentTime", &AssetManager::cacheDataResidentTime));
  return fields;
}

void AssetManager::Configure(const nlohmann::json& fields) {
  // Fills in the settings but creates no loaders, so loads still need initMode, which overwrites
  // all three values.
  Fields().Read(fields, *this);
}
