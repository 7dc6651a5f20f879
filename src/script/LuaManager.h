#pragma once
// The script host: the one Lua state, the script bundles it loads modules from, and the
// hooks through which the host calls the scripts each frame, on pause, save, quit and click.
// Static members only; everything runs on the main thread.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/SceneObject.h"
#include "luabind/State.h"

class LuaManager {
 public:
  // The Lua state; null before Initialize and after Release.
  static luabind::State* Env() { return env_.get(); }
  static const luabind::Table& scriptEnv() { return scriptEnv_; }

  static inline std::function<void()> luaClick;
  static inline std::weak_ptr<engine::SceneObject> Container;
  static inline std::map<std::string, std::shared_ptr<engine::ContentBundle>> zipMap;
  static std::vector<std::string> initBundles;
  // A game's own bundles to open at start, after initBundles (game.json "extraInitBundles").
  static inline std::vector<std::string> extraInitBundles;

  static void Initialize();
  static void Update();
  static void OnPause(bool pauseStatus);
  static void SaveData();
  static void Quit();
  // Calls a script hook as a trace span of its name; script spans left open in it end with it.
  static void RunHook(const char* name, const std::function<void()>& hook);
  // Disposes of the state; asked for during a script call, it takes effect once that call has
  // returned to the host (at the end of the hook, or at the next frame step).
  static void Release();

  static void InitLuaBundles();
  // Forgets the hooks and the initialised flag, so that a test can start the host again.
  static void ResetForTests();
  static void UpdateLuaBundles();

  // Live reload, between frames. Takes the script bundles of `modules` (by require name) from
  // `scriptRoot` (a folder holding the "Script" manifest and the .sc files) in place of the
  // open ones, and runs each of them that has been required again: the module's table in
  // package.loaded keeps its identity and takes the new code's contents (fields, metatable).
  // A module whose new code raises an error keeps its old bundle and table; its error is in
  // `failed`. Then the hooks are read again and the scripts' MainReload(names) runs, when
  // defined, with the names in `announced` (modules and other changed sources alike).
  struct Reload {
    std::vector<std::string> reloaded;          // modules whose code was run again
    std::map<std::string, std::string> failed;  // module -> error, for each that kept its old code
  };
  static Reload ReloadModules(const std::string& scriptRoot, const std::vector<std::string>& modules);
  static void CallReloadHook(const std::vector<std::string>& announced);

  // Set by the host before Initialize: its bound classes, and the main host component that
  // the scripts see as the global "MainHost".
  static inline std::function<void(luabind::State&)> bindClasses;
  static inline std::weak_ptr<engine::Component> mainHost;

 private:
  static uint64_t GetOffset(const engine::BundleManifest& manifest, const std::string& assetBundleName);
  struct ScriptManifests;
  static std::shared_ptr<engine::BundleManifest> OpenScriptManifest(const std::string& path);
  static ScriptManifests OpenScriptManifests();
  static std::string ScriptFile(const std::string& name);
  static void AddBundle(const std::string& key, const ScriptManifests& manifests, const std::string& file);
  static std::optional<std::string> LoadModule(std::string& name);
  static std::string WhyNotLoaded(const std::string& key, const std::string& asset);
  static std::string CallSite();
  static std::map<std::string, std::string> ReadSourcesListing(const std::string& folder);
  static std::weak_ptr<engine::SceneObject> CallGetContainer(lua_State* L, const luabind::Ref& getContainer);
  static void ApplyRequestedRelease();
  static void BindHooks();
  static void NoteMissingHooks();
  static std::string MissingGlobal(const std::string& name);

  static inline std::unique_ptr<luabind::State> env_;
  static inline bool isInitialzed = false;
  static inline bool initializing_ = false;
  static inline bool releaseRequested_ = false;
  static inline luabind::Table scriptEnv_;
  static inline std::map<std::string, std::string> bundleSources_;  // source path by bundle key
  static inline std::function<void()> luaUpdate;
  static inline std::function<void(bool)> luaPause;
  static inline std::function<void()> luaSaveData;
  static inline std::function<void()> luaQuit;
};
