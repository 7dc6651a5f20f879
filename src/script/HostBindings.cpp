#include "script/HostBindings.h"

#include <map>

#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "engine/ContentBundle.h"
#include "engine/Handles.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "luabind/LuaEnumerator.h"
#include "luabind/State.h"
#include "script/EngineBindings.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"

using engine::Quaternion;
using engine::SceneObject;
using engine::Transform;
using engine::Vector3;

namespace {

// Runs a script table that acts as a frame routine. Each value it yields says what to wait
// for: nothing (nil, false) waits for the next frame, a number for that many seconds of game
// time. A script error ends the routine and is reported as one; a routine whose Lua state
// has been released ends quietly.
engine::Routine RunEnumerator(luabind::LuaEnumerator enumerator) {
  while (true) {
    if (!enumerator.Object().State()) co_return;
    luabind::Ref current;
    try {
      if (!enumerator.MoveNext()) co_return;
      current = enumerator.Current();
    } catch (const std::exception& e) {
      ScriptErrors::Report(std::string("script routine failed: ") + e.what());
      co_return;
    }
    if (current.Is<double>())
      co_await engine::Wait::Seconds(current.As<double>());
    else
      co_await engine::Wait::NextFrame();
  }
}

}  // namespace

void BindEngine(luabind::State& lua) {
  BindEngineValues(lua);

  // Destroyed objects and components stay allocated until the end of their frame; handles
  // to them die at once.
  lua.Class<SceneObject>("Engine.SceneObject")
      .AliveWhile([](const SceneObject& o) { return !o.IsDestroyed(); })
      .StaticMethod("Create",
                    [](std::string name) { return std::weak_ptr<SceneObject>(SceneObject::Create(name)); })
      .StaticMethod("Find", [](std::string name) { return HandleOf(SceneObject::Find(name)); })
      .StaticMethod("FindWithTag", [](std::string tag) { return HandleOf(SceneObject::FindWithTag(tag)); })
      .StaticMethod("Destroy", [](SceneObject& o) { SceneObject::Destroy(&o); })
      .Property(
          "name", [](const SceneObject& o) { return o.Name(); },
          [](SceneObject& o, std::string name) { o.SetName(std::move(name)); })
      .Property(
          "tag", [](const SceneObject& o) { return o.Tag(); },
          [](SceneObject& o, std::string tag) { o.SetTag(std::move(tag)); })
      .Property(
          "layer", [](const SceneObject& o) { return o.Layer(); },
          [](SceneObject& o, int l) { o.SetLayer(l); })
      .Property("activeSelf", [](const SceneObject& o) { return o.ActiveSelf(); })
      .Property("activeInHierarchy", [](const SceneObject& o) { return o.ActiveInHierarchy(); })
      .Property("transform", [](SceneObject& o) { return HandleOf(o.transform()); })
      .Method("SetActive", [](SceneObject& o, bool active) { o.SetActive(active); })
      .Method("KeepAcrossScenes", [](SceneObject& o) { o.KeepAcrossScenes(); });

  lua.Class<Transform>("Engine.Transform")
      .AliveWhile([](const Transform& t) { return !t.Object().IsDestroyed(); })
      .Property(
          "position", [](const Transform& t) { return t.Position(); },
          [](Transform& t, Vector3 p) { t.SetPosition(p); })
      .Property(
          "localPosition", [](const Transform& t) { return t.LocalPosition(); },
          [](Transform& t, Vector3 p) { t.SetLocalPosition(p); })
      .Property(
          "localScale", [](const Transform& t) { return t.LocalScale(); },
          [](Transform& t, Vector3 s) { t.SetLocalScale(s); })
      .Property(
          "localEulerAngles", [](const Transform& t) { return t.LocalEulerAngles(); },
          [](Transform& t, Vector3 e) { t.SetLocalEulerAngles(e); })
      .Property(
          "rotation", [](const Transform& t) { return t.Rotation(); },
          [](Transform& t, Quaternion r) { t.SetRotation(r.Normalized()); })
      .Property(
          "localRotation", [](const Transform& t) { return t.LocalRotation(); },
          [](Transform& t, Quaternion r) { t.SetLocalRotation(r.Normalized()); })
      .Property(
          "eulerAngles", [](const Transform& t) { return t.Rotation().ToEuler(); },
          [](Transform& t, Vector3 e) { t.SetRotation(Quaternion::FromEuler(e)); })
      .Property("lossyScale", [](const Transform& t) { return t.LossyScale(); })
      .Property("forward",
                [](const Transform& t) {
                  return t.Rotation().Rotate({0, 0, 1});
                })
      .Property("right",
                [](const Transform& t) {
                  return t.Rotation().Rotate({1, 0, 0});
                })
      .Property("up",
                [](const Transform& t) {
                  return t.Rotation().Rotate({0, 1, 0});
                })
      .Method("TransformPoint", [](const Transform& t, Vector3 p) { return t.TransformPoint(p); })
      .Method("InverseTransformPoint",
              [](const Transform& t, Vector3 p) { return t.InverseTransformPoint(p); })
      .Method("LookAt",
              [](Transform& t, Vector3 target, std::optional<Vector3> up) {
                t.SetRotation(Quaternion::LookRotation(target - t.Position(), up.value_or(Vector3{0, 1, 0})));
              })
      .Property(
          "parent",
          [](const Transform& t) { return t.Parent() ? HandleOf(*t.Parent()) : std::weak_ptr<Transform>(); })
      .Property("childCount", [](const Transform& t) { return t.ChildCount(); })
      .Property("object", [](Transform& t) { return HandleOf(&t.Object()); })
      .Method("SetParent", [](Transform& t, Transform* parent) { t.SetParent(parent, true); })
      .Method("SetParent", [](Transform& t, Transform* parent, bool stays) { t.SetParent(parent, stays); })
      .Method("GetChild", [](Transform& t, int index) { return HandleOf(t.GetChild(index)); })
      .Method("Find", [](Transform& t, std::string name) {
        Transform* child = t.Find(name);
        return child ? HandleOf(*child) : std::weak_ptr<Transform>();
      });

  lua.Class<engine::Component>("Engine.Component")
      .AliveWhile([](const engine::Component& c) { return !c.IsDestroyed(); })
      .Property("object", [](engine::Component& c) { return HandleOf(&c.Object()); })
      .Property(
          "enabled", [](const engine::Component& c) { return c.Enabled(); },
          [](engine::Component& c, bool e) { c.SetEnabled(e); })
      .Method("StartRoutine",
              [](engine::Component& c, luabind::LuaEnumerator e) {
                return c.StartRoutine(RunEnumerator(std::move(e)));
              })
      .Method("StopRoutine", [](engine::Component& c, engine::RoutineId id) { c.StopRoutine(id); });

  struct TimeTag {};
  lua.Class<TimeTag>("Engine.Time")
      .StaticProperty("time", [] { return engine::Time::time; })
      .StaticProperty("deltaTime", [] { return engine::Time::deltaTime; })
      .StaticProperty("frameCount", [] { return engine::Time::frameCount; })
      .StaticProperty("realtimeSinceStartup", [] { return engine::Time::realtimeSinceStartup; })
      .StaticField("timeScale", &engine::Time::timeScale);

  struct ScreenTag {};
  lua.Class<ScreenTag>("Engine.Screen")
      .StaticField("width", &engine::Screen::width)
      .StaticField("height", &engine::Screen::height)
      .StaticField("sleepTimeout", &engine::Screen::sleepTimeout);

  struct ApplicationTag {};
  lua.Class<ApplicationTag>("Engine.Application")
      .StaticMethod("Quit", [] { engine::Application::Quit(); })
      .StaticProperty("persistentDataPath", [] { return engine::Application::PersistentDataPath(); })
      .StaticProperty("streamingAssetsPath", [] { return engine::Application::PackagedContentPath(); })
      .StaticProperty("dataPath", [] { return engine::Application::AppDataPath(); })
      .StaticMethod("GetSetting", [](std::string name) { return engine::Application::Setting(name); });

  struct LogTag {};
  lua.Class<LogTag>("Engine.Log")
      .StaticMethod("Info", [](std::string m) { engine::Log::Info(m); })
      .StaticMethod("Warning", [](std::string m) { engine::Log::Warning(m); })
      .StaticMethod("Error", [](std::string m) { engine::Log::Error(m); });
}

void BindScriptHost(luabind::State& lua) {
  // Opaque to the scripts: LuaManager.Env is this value while the state lives, nil after.
  lua.Class<luabind::State>("LuaEnv");
  // What zipMap holds: the open script bundles, by key.
  lua.Class<engine::ContentBundle>("Engine.ContentBundle")
      .Property("path", [](const engine::ContentBundle& b) { return b.Path(); });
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
                        std::map<std::string, std::weak_ptr<engine::ContentBundle>> bundles;
                        for (const auto& [key, bundle] : LuaManager::zipMap) bundles.emplace(key, bundle);
                        return bundles;
                      })
      .StaticField("initBundles", &LuaManager::initBundles);

  lua.Enum<AssetLoadMode>("AssetLoadMode")
      .Value("Editor", AssetLoadMode::Editor)
      .Value("AssetBundler", AssetLoadMode::AssetBundler);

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
