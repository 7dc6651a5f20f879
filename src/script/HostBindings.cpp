/*
 * Makes the host's static functions and settings reachable from Lua, one chain of registrations
 * per class. Methods are bound as plain function pointers, so a script call runs the same host
 * code as a C++ call. Fields are bound by the address of their variable, while properties go
 * through lambdas that run when they are used.
 */
#include "script/HostBindings.h"

#include <map>

#include "common/CommonConfigs.h"
#include "engine/ContentBundle.h"
#include "luabind/State.h"
#include "script/LuaManager.h"

void BindScriptHost(luabind::State& lua) {
  // Opaque to the scripts: LuaManager.Env is this value while the state lives, nil after.
  lua.Class<luabind::State>("LuaEnv");
  // Scripts call these while the state is running, so Release only notes the request then, and the
  // state closes once control is back in the host.
  lua.Class<LuaManager>("LuaManager")
      .StaticMethod("InitLuaBundles", &LuaManager::InitLuaBundles)
      .StaticMethod("UpdateLuaBundles", &LuaManager::UpdateLuaBundles)
      .StaticMethod("Initialize", &LuaManager::Initialize)
      .StaticMethod("Release", &LuaManager::Release)
      .StaticMethod("Update", &LuaManager::Update)
      .StaticMethod("OnPause", &LuaManager::OnPause)
      .StaticMethod("SaveData", &LuaManager::SaveData)
      .StaticMethod("Quit", &LuaManager::Quit)
      .StaticProperty("Env", [] { return LuaManager::Env(); })
      .StaticProperty("scriptEnv", [] { return LuaManager::scriptEnv(); })
      .StaticField("luaClick", &LuaManager::luaClick)
      .StaticField("Container", &LuaManager::Container)
      .StaticProperty("zipMap",
                      [] {
                        // Engine.ContentBundle handles of the open script bundles, by key.
                        std::map<std::string, std::weak_ptr<engine::ContentBundle>> bundles;
                        // The handles are weak, so a map kept by a script does not keep a bundle
                        // alive after the host drops it.
                        for (const auto& [key, bundle] : LuaManager::zipMap) bundles.emplace(key, bundle);
                        // Returned by value: the map is a snapshot, and one read before
                        // UpdateLuaBundles does not show the bundles opened by it.
                        return bundles;
                      })
      .StaticField("initBundles", &LuaManager::initBundles);

  // The strings are what scripts see, so they can't change along with a C++ rename without
  // breaking scripts. A new enumerator needs its own line here.
  lua.Enum<AssetLoadMode>("AssetLoadMode")
      .Value("Editor", AssetLoadMode::Editor)
      .Value("AssetBundler", AssetLoadMode::AssetBundler);

  // The path settings sit behind functions that return references, so there is no variable address
  // to bind: the getter returns a copy and the setter assigns through the reference. Changes act
  // on later work only. InitLuaBundles looks at isUseLocal when it is called, and isABEncrypt goes
  // into the offset when a bundle is opened, so bundles already open stay as they are.
  lua.Class<CommonConfigs>("CommonConfigs")
      .StaticField("versionnum", &CommonConfigs::versionnum)
      .StaticField("gameid", &CommonConfigs::gameid)
      .StaticField("mainVersionCode", &CommonConfigs::mainVersionCode)
      .StaticField("gameVersionCode", &CommonConfigs::gameVersionCode)
      .StaticField("gameResVersionCode", &CommonConfigs::gameResVersionCode)
      .StaticField("IsDebug", &CommonConfigs::IsDebug)
      .StaticField("platformName", &CommonConfigs::platformName)
      .StaticField("channelName", &CommonConfigs::channelName)
      .StaticField("loadAssetMode", &CommonConfigs::loadAssetMode)
      .StaticProperty(
          "gameResPath", [] { return CommonConfigs::gameResPath(); },
          [](std::string v) { CommonConfigs::gameResPath() = std::move(v); })
      .StaticProperty(
          "gameDataFilePath", [] { return CommonConfigs::gameDataFilePath(); },
          [](std::string v) { CommonConfigs::gameDataFilePath() = std::move(v); })
      .StaticProperty(
          "gameDataDirectory", [] { return CommonConfigs::gameDataDirectory(); },
          [](std::string v) { CommonConfigs::gameDataDirectory() = std::move(v); })
      .StaticProperty(
          "StreamingAssetABRootPath", [] { return CommonConfigs::StreamingAssetABRootPath(); },
          [](std::string v) { CommonConfigs::StreamingAssetABRootPath() = std::move(v); })
      .StaticProperty(
          "StreamingAssetManifestPath", [] { return CommonConfigs::StreamingAssetManifestPath(); },
          [](std::string v) { CommonConfigs::StreamingAssetManifestPath() = std::move(v); })
      .StaticProperty(
          "gameDataAssetABRootPath", [] { return CommonConfigs::gameDataAssetABRootPath(); },
          [](std::string v) { CommonConfigs::gameDataAssetABRootPath() = std::move(v); })
      .StaticProperty(
          "gameDataAssetManifestPath", [] { return CommonConfigs::gameDataAssetManifestPath(); },
          [](std::string v) { CommonConfigs::gameDataAssetManifestPath() = std::move(v); })
      .StaticField("isABEncrypt", &CommonConfigs::isABEncrypt)
      .StaticField("isUseLocal", &CommonConfigs::isUseLocal);
}
