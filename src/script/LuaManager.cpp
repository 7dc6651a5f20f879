#include "script/LuaManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/ScriptSite.h"
#include "engine/Trace.h"
#include "formats/ModuleNaming.h"
#include "formats/ScriptSources.h"
#include "luabind/State.h"
#include "script/ChunkSources.h"
#include "script/LuaLoader.h"
#include "script/ScriptErrors.h"
#include "sproto/CoreModule.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_cjson(lua_State* L);
}

namespace fs = std::filesystem;

// The bundles a game needs before its content update has run.
std::vector<std::string> LuaManager::initBundles = {
    "l_main",
    "l_global",
    "l_base_baseclass",
    "l_base_kesto",
    "l_ui_vantor",
    "l_ui_uimanager",
    "l_config_uiconfig",
    "l_ui_baseview",
    "l_net_netconfig",
    "l_loading_loadingpanel",
    "l_uigencode_loading_loadingrequire",
    "l_uigencode_loading_ui_loadingpanel",
    "l_preload_preload",
    "l_preload_tablex",
    "l_preload_inspect",
    "l_preload_stringx",
    "l_utils_utils",
    "l_config_config",
    "l_game_language_language",
    "l_gamedata_dbmanager",
    "l_gamedata_gamedata",
    "l_gamedata_gamedataitem",
    "l_sdk_adnativeplugins",
    "l_sdk_sdkapple",
    "l_sdk_sdkgoogleplay",
    "l_sdk_eventflag",
    "l_game_ad_adtype",
};

void LuaManager::Initialize() {
  // A script may call Initialize too: while a start runs, or after one succeeded, that does
  // nothing (a nested start would make a new state under the running one, and recurse).
  if (isInitialzed || initializing_) return;
  if (env_ && env_->InCall())
    throw std::runtime_error("LuaManager.Initialize cannot replace the Lua state while it runs");
  initializing_ = true;
  struct Done {
    ~Done() {
      initializing_ = false;
      ApplyRequestedRelease();
    }
  } done;

  env_ = std::make_unique<luabind::State>();
  luabind::State& lua = *env_;
  lua.SetErrorHandler(&ScriptErrors::Report);
  // A misspelt member reads as nil far from its cause: with warnings on, the first read of
  // each class and name is logged with its script line.
  lua.WarnOfMissingMembers([] { return GM::Log::isLogWarning; }, [](const std::string& m) { GM::Log::w(m); });
  lua.Preload("lpeg", luaopen_lpeg);
  lua.Preload("cjson", luaopen_cjson);
  lua.Preload("sproto.core", luaopen_sproto_core);
  if (bindClasses) bindClasses(lua);

  scriptEnv_ = lua.NewTable();
  {
    luabind::Table meta = lua.NewTable();
    meta.Set("__index", lua.Globals());
    scriptEnv_.SetMetatable(meta);
  }

  engine::ScriptSite::SetProvider(&CallSite);
  InitLuaBundles();
  static const LuaLoader loader(&LuaManager::LoadModule);  // made once per process
  // Script bundles are checked game content, and may hold compiled chunks.
  lua.AddModuleLoader(loader, luabind::Chunks::SourceOrCompiled);

  lua.Globals().Set("KESTO_ANDROID", true);
  lua.Globals().Set("MainHost", mainHost);
  lua_State* L = lua.L();
  try {
    lua.Run("require 'main'", "main", &scriptEnv_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(ChunkSources::Annotate(e.what()));
  }

  luaUpdate = scriptEnv_.Get<std::function<void()>>("MainUpdate");
  luaPause = scriptEnv_.Get<std::function<void(bool)>>("MainPause");
  luaSaveData = scriptEnv_.Get<std::function<void()>>("MainSaveData");
  luaQuit = scriptEnv_.Get<std::function<void()>>("MainQuit");
  luaClick = scriptEnv_.Get<std::function<void()>>("MainClick");
  NoteMissingHooks();

  // Read before Main() runs, from the global table; unlike the hooks its errors end the start.
  luabind::Ref getContainer = lua.Globals().Get<luabind::Ref>("GetContainer");
  if (scriptEnv_.Get<luabind::Ref>("Main").IsNil()) throw std::runtime_error(MissingGlobal("Main"));
  try {
    lua.Run("Main()", "main", &scriptEnv_);
    Container = CallGetContainer(L, getContainer);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(ChunkSources::Annotate(e.what()));
  }
  isInitialzed = true;
}

// The innermost script line of the script call into the host in progress (a coroutine's when a
// routine made it): "main.bytes:12 (scripts/main.lua)".
std::string LuaManager::CallSite() {
  lua_State* L = luabind::callingThread;
  if (!env_ || !L) return {};
  lua_Debug ar;
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) continue;
    std::string chunk = ar.source[0] == '@' ? ar.source + 1 : ar.short_src;
    std::string site = chunk + ":" + std::to_string(ar.currentline);
    if (std::string source = ChunkSources::SourceOf(chunk); !source.empty()) site += " (" + source + ")";
    return site;
  }
  return {};
}

std::weak_ptr<engine::SceneObject> LuaManager::CallGetContainer(lua_State* L,
                                                                const luabind::Ref& getContainer) {
  luabind::StackGuard guard(L);
  const int base = lua_gettop(L);
  lua_pushcfunction(L, luabind::MessageHandler);
  getContainer.Push(L);
  if (!lua_isfunction(L, -1)) {
    lua_settop(L, base);
    throw std::runtime_error(MissingGlobal("GetContainer"));
  }
  if (lua_pcall(L, 0, 1, base + 1) != LUA_OK) {
    std::string message = luabind::ErrorText(L, -1);
    lua_settop(L, base);
    throw std::runtime_error(message);
  }
  std::weak_ptr<engine::SceneObject> container;
  if (luabind::Stack<std::weak_ptr<engine::SceneObject>>::Is(L, -1))
    container = luabind::Stack<std::weak_ptr<engine::SceneObject>>::Get(L, -1);
  lua_settop(L, base);
  return container;
}

void LuaManager::Update() {
  ApplyRequestedRelease();  // asked for by a callback that ran outside the hooks
  if (!env_) return;        // released: the hooks belong to the disposed state
  {
    engine::TraceSpan span("script housekeeping");
    env_->Tick();
  }
  if (luaUpdate) RunHook("MainUpdate", luaUpdate);
  ApplyRequestedRelease();
}

void LuaManager::OnPause(bool pauseStatus) {
  if (env_ && luaPause) RunHook("MainPause", [pauseStatus] { luaPause(pauseStatus); });
  ApplyRequestedRelease();
}

void LuaManager::SaveData() {
  if (env_ && luaSaveData) RunHook("MainSaveData", luaSaveData);
  ApplyRequestedRelease();
}

void LuaManager::Quit() {
  if (env_ && luaQuit) RunHook("MainQuit", luaQuit);
  ApplyRequestedRelease();
}

void LuaManager::RunHook(const char* name, const std::function<void()>& hook) {
  engine::TraceSpan span(name);
  const size_t open = engine::Trace::OpenCount();
  hook();
  engine::Trace::CloseTo(open);
}

void LuaManager::Release() {
  if (!env_) return;
  // Closing the state under a running script call would pull the stack from under it: the
  // release waits until control is back in the host.
  if (env_->InCall()) {
    releaseRequested_ = true;
    return;
  }
  releaseRequested_ = false;
  luabind::callingThread = nullptr;
  ScriptErrors::Flush();
  scriptEnv_ = {};
  env_.reset();
}

void LuaManager::ApplyRequestedRelease() {
  if (releaseRequested_ && !initializing_ && env_ && !env_->InCall()) Release();
}

// A hook the scripts leave out is a no-op by design, but a misspelt one looks the same: say so.
void LuaManager::NoteMissingHooks() {
  const std::pair<const char*, bool> hooks[] = {{"MainUpdate", bool(luaUpdate)},
                                                {"MainPause", bool(luaPause)},
                                                {"MainSaveData", bool(luaSaveData)},
                                                {"MainQuit", bool(luaQuit)},
                                                {"MainClick", bool(luaClick)}};
  std::string missing;
  int count = 0;
  for (const auto& [name, bound] : hooks)
    if (!bound) missing += std::string(count++ ? ", " : "") + name;
  if (count > 0)
    engine::Log::Info("the scripts define no " + missing +
                      (count == 1 ? ": that hook does nothing" : ": those hooks do nothing"));
}

std::string LuaManager::MissingGlobal(const std::string& name) {
  return "the scripts define no global function " + name +
         " (the module 'main', or a module it requires, must define it)";
}

void LuaManager::ResetForTests() {
  Release();
  env_.reset();  // even when a release is still waiting for a script call to end
  scriptEnv_ = {};
  releaseRequested_ = false;
  initializing_ = false;
  isInitialzed = false;
  luaUpdate = nullptr;
  luaPause = nullptr;
  luaSaveData = nullptr;
  luaQuit = nullptr;
  luaClick = nullptr;
  Container.reset();
  zipMap.clear();
  bundleSources_.clear();
  ChunkSources::Clear();
}

uint64_t LuaManager::GetOffset(const engine::BundleManifest& manifest, const std::string& assetBundleName) {
  return ModuleNaming::BundleOffset(manifest.Hash(assetBundleName), CommonConfigs::isABEncrypt);
}

// Both manifests of the script set: a bundle's offset comes from the manifest of the folder it
// is read from, since a repacked or updated set may give the same file another hash.
struct LuaManager::ScriptManifests {
  std::shared_ptr<engine::BundleManifest> persistent;
  std::shared_ptr<engine::BundleManifest> packaged;
  std::map<std::string, std::string> persistentSources;  // source path by bundle file name
  std::map<std::string, std::string> packagedSources;

  // The bundles to open: the persistent manifest's list when there is one.
  const engine::BundleManifest* Listing() const { return persistent ? persistent.get() : packaged.get(); }

  // A bundle extracted or downloaded unchanged (same hash in both manifests) came from the
  // packaged source.
  std::optional<std::string> SourceOf(const std::string& file, bool downloaded) const {
    if (auto it = persistentSources.find(file); downloaded && it != persistentSources.end())
      return it->second;
    auto it = packagedSources.find(file);
    if (it == packagedSources.end()) return std::nullopt;
    if (downloaded && (!persistent || !packaged || persistent->Hash(file) != packaged->Hash(file)))
      return std::nullopt;
    return it->second;
  }
};

std::string LuaManager::ScriptFile(const std::string& name) {
  std::string persistent = engine::Application::PersistentDataPath() + "/Script/" + name;
  if (fs::exists(persistent)) return persistent;
  return engine::Application::PackagedContentPath() + "/Script/" + name;
}

std::shared_ptr<engine::BundleManifest> LuaManager::OpenScriptManifest(const std::string& path) {
  auto bundle = engine::ContentBundle::Open(path, 0);
  if (!bundle) return nullptr;
  auto manifest = bundle->LoadAsset<engine::BundleManifest>(std::string(engine::BundleManifest::kAssetName));
  bundle->Close(false);
  if (!manifest) engine::Log::Error("the script manifest " + path + " has no AssetBundleManifest");
  return manifest;
}

LuaManager::ScriptManifests LuaManager::OpenScriptManifests() {
  ScriptManifests manifests;
  std::string persistent = engine::Application::PersistentDataPath() + "/Script/Script";
  if (fs::exists(persistent)) manifests.persistent = OpenScriptManifest(persistent);
  manifests.packaged = OpenScriptManifest(engine::Application::PackagedContentPath() + "/Script/Script");
  manifests.persistentSources = ReadSourcesListing(engine::Application::PersistentDataPath() + "/Script");
  manifests.packagedSources = ReadSourcesListing(engine::Application::PackagedContentPath() + "/Script");
  return manifests;
}

void LuaManager::AddBundle(const std::string& key, const ScriptManifests& manifests,
                           const std::string& file) {
  std::string path = ScriptFile(file);
  if (!fs::exists(path)) return;  // a game need not ship every initial bundle
  bool downloaded = path.rfind(engine::Application::PersistentDataPath() + "/", 0) == 0;
  const engine::BundleManifest* manifest = downloaded ? manifests.persistent.get() : manifests.packaged.get();
  if (!manifest) manifest = manifests.Listing();
  auto bundle = engine::ContentBundle::Open(path, GetOffset(*manifest, file));
  if (!bundle) return;
  if (!zipMap.emplace(key, std::move(bundle)).second)
    throw std::runtime_error("script bundle key '" + key + "' is listed twice");
  if (auto source = manifests.SourceOf(file, downloaded)) bundleSources_[key] = *source;
}

// The packer's record of the sources behind a folder's bundles; empty when it left none (a
// downloaded script set).
std::map<std::string, std::string> LuaManager::ReadSourcesListing(const std::string& folder) {
  std::ifstream in(fs::path(folder) / ScriptSources::kFileName, std::ios::binary);
  if (!in) return {};
  return ScriptSources::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
}

void LuaManager::InitLuaBundles() {
  if (CommonConfigs::isUseLocal) {
    UpdateLuaBundles();
    return;
  }
  zipMap.clear();
  bundleSources_.clear();
  auto manifests = OpenScriptManifests();
  if (!manifests.Listing()) return;
  for (const auto& key : initBundles) AddBundle(key, manifests, key + ".sc");
}

void LuaManager::UpdateLuaBundles() {
  engine::ContentBundle::CloseAll(true);
  zipMap.clear();
  bundleSources_.clear();
  auto manifests = OpenScriptManifests();
  if (!manifests.Listing()) return;
  for (const auto& name : manifests.Listing()->AllBundles())
    AddBundle(name.size() >= 3 ? name.substr(0, name.size() - 3) : std::string(), manifests, name);
}

std::optional<std::string> LuaManager::LoadModule(std::string& name) {
  // One buffer for every lookup: require runs often during start-up.
  static std::string key = [] {
    std::string buffer;
    buffer.reserve(256);
    return buffer;
  }();
  ModuleNaming::BundleKey(name, key);
  name = ModuleNaming::AssetName(name);
  auto it = zipMap.find(key);
  auto asset = it == zipMap.end() ? nullptr : it->second->LoadAsset<engine::TextAsset>(name);
  if (!asset) {
    // On a miss the name only appears in require's message: say where we looked.
    name = "bundle " + key + ", asset " + name;
    return std::nullopt;
  }
  if (auto source = bundleSources_.find(key); source != bundleSources_.end())
    ChunkSources::Record(name, source->second);
  return asset->TakeBytes();
}
