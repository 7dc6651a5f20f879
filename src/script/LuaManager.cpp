#include "script/LuaManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/GameOutput.h"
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

namespace {

// Lua's own print, whose lines the game's output watchers see as well.
int PrintLine(lua_State* L) {
  std::string line;
  const int count = lua_gettop(L);
  for (int i = 1; i <= count; ++i) {
    size_t length = 0;
    const char* text = luaL_tolstring(L, i, &length);
    if (i > 1) line.push_back('\t');
    line.append(text, length);
    lua_pop(L, 1);
  }
  engine::GameOutput::Print(line);
  return 0;
}

}  // namespace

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

  lua_pushcfunction(lua.L(), &PrintLine);
  lua_setglobal(lua.L(), "print");
  lua.Globals().Set("KESTO_ANDROID", true);
  lua.Globals().Set("MainHost", mainHost);
  lua_State* L = lua.L();
  try {
    lua.Run("require 'main'", "main", &scriptEnv_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(ChunkSources::Annotate(e.what()));
  }

  BindHooks();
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

void LuaManager::BindHooks() {
  luaUpdate = scriptEnv_.Get<std::function<void()>>("MainUpdate");
  luaPause = scriptEnv_.Get<std::function<void(bool)>>("MainPause");
  luaSaveData = scriptEnv_.Get<std::function<void()>>("MainSaveData");
  luaQuit = scriptEnv_.Get<std::function<void()>>("MainQuit");
  luaClick = scriptEnv_.Get<std::function<void()>>("MainClick");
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
  extraInitBundles.clear();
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
  for (const auto& key : extraInitBundles) {
    // Unlike the host's list, a game's own names a bundle it means to have.
    if (!fs::exists(ScriptFile(key + ".sc")))
      engine::Log::Warning("extraInitBundles names " + key + ", but there is no Script/" + key +
                           ".sc: is the module's path right, and are the scripts packed?");
    else if (!zipMap.contains(key))
      AddBundle(key, manifests, key + ".sc");
  }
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
    // On a miss the name only appears in require's message: say where we looked, and why.
    name = WhyNotLoaded(key, name);
    return std::nullopt;
  }
  if (auto source = bundleSources_.find(key); source != bundleSources_.end())
    ChunkSources::Record(name, source->second);
  return asset->TakeBytes();
}

namespace {

// Requires the module anew and moves the new contents into the table that other modules
// already hold; on an error the old table goes back to package.loaded.
constexpr const char* kRunAgain = R"(return function(name)
  local loaded = package.loaded
  local old = loaded[name]
  loaded[name] = nil
  local ok, new = pcall(require, name)
  if not ok then
    loaded[name] = old
    error(new, 0)
  end
  if type(old) == "table" and type(new) == "table" and old ~= new then
    for key in pairs(old) do old[key] = nil end
    for key, value in pairs(new) do old[key] = value end
    setmetatable(old, getmetatable(new))
    loaded[name] = old
  end
end)";

// Calls the function on top of the stack with `arguments` pushed by `push`; the error's text
// when it raises one. Leaves the stack as it was.
template <class Push>
std::optional<std::string> ProtectedCall(lua_State* L, const luabind::Ref& function, int arguments,
                                         Push push) {
  luabind::StackGuard guard(L);
  const int base = lua_gettop(L);
  lua_pushcfunction(L, luabind::MessageHandler);
  function.Push(L);
  push();
  std::optional<std::string> error;
  if (lua_pcall(L, arguments, 0, base + 1) != LUA_OK) error = luabind::ErrorText(L, -1);
  lua_settop(L, base);
  return error;
}

}  // namespace

LuaManager::Reload LuaManager::ReloadModules(const std::string& scriptRoot,
                                             const std::vector<std::string>& modules) {
  Reload result;
  if (!env_) return result;
  auto manifest = OpenScriptManifest(scriptRoot + "/Script");
  if (!manifest) {
    for (const auto& module : modules) result.failed[module] = "no script manifest in " + scriptRoot;
    return result;
  }
  lua_State* L = env_->L();
  const auto runAgain = env_->Run<luabind::Ref>(kRunAgain, "reload");
  for (const auto& module : modules) {
    const std::string key = ModuleNaming::BundleKey(module);
    const std::string file = key + ".sc";
    auto bundle = engine::ContentBundle::Open(scriptRoot + "/" + file, GetOffset(*manifest, file));
    if (!bundle) {
      result.failed[module] = "cannot open " + scriptRoot + "/" + file;
      continue;
    }
    std::shared_ptr<engine::ContentBundle> previous;
    if (auto it = zipMap.find(key); it != zipMap.end()) previous = it->second;
    zipMap[key] = bundle;
    bool loaded = false;
    {
      luabind::StackGuard guard(L);
      lua_getglobal(L, "package");
      lua_getfield(L, -1, "loaded");
      lua_getfield(L, -1, module.c_str());
      loaded = !lua_isnil(L, -1);
      lua_pop(L, 3);
    }
    // A module nobody has required yet is read from the new bundle when it first is.
    if (!loaded) continue;
    if (auto error =
            ProtectedCall(L, runAgain, 1, [&] { lua_pushlstring(L, module.data(), module.size()); })) {
      if (previous)
        zipMap[key] = previous;
      else
        zipMap.erase(key);
      bundle->Close(false);
      result.failed[module] = *error;
      continue;
    }
    if (previous) previous->Close(false);
    result.reloaded.push_back(module);
  }
  BindHooks();
  return result;
}

void LuaManager::CallReloadHook(const std::vector<std::string>& announced) {
  if (!env_ || announced.empty()) return;
  auto hook = scriptEnv_.Get<luabind::Ref>("MainReload");
  if (hook.IsNil()) return;
  lua_State* L = env_->L();
  auto error = ProtectedCall(L, hook, 1, [&] {
    lua_createtable(L, static_cast<int>(announced.size()), 0);
    for (size_t i = 0; i < announced.size(); ++i) {
      lua_pushlstring(L, announced[i].data(), announced[i].size());
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
  });
  if (error) ScriptErrors::Report(*error);
}

std::string LuaManager::WhyNotLoaded(const std::string& key, const std::string& asset) {
  const std::string file = key + ".sc";
  if (zipMap.contains(key))
    return "bundle " + key + " is open but holds no asset " + asset +
           " (asset names keep the case of the source file's name)";
  if (!fs::exists(ScriptFile(file)))
    return "bundle " + key + ", asset " + asset + ": there is no Script/" + file +
           " in the packaged content or the data folder; are the scripts packed? velmora pack scripts "
           "SCRIPTS_DIR GAME_DIR/packaged packs them (velmora run packs a game folder's scripts/ itself)";
  std::string open;
  for (const auto& [name, bundle] : zipMap) open += (open.empty() ? "" : ", ") + name;
  return "bundle " + key + " is packed but not open: before CS.LuaManager.UpdateLuaBundles() only the " +
         "initial bundles are open (" + (open.empty() ? std::string("none") : open) +
         "); to have it at start add \"" + key + "\" to \"extraInitBundles\" in game.json, or call " +
         "CS.LuaManager.UpdateLuaBundles() first, which opens every packed bundle";
}
