// Script bindings of the scene graph and the process facts (engine/'s scene objects,
// transforms, components, time, screen, application, log and system information), and the
// lookup of components by kind.

#include <array>
#include <stdexcept>
#include <string>

#include "engine/Application.h"
#include "engine/Handles.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SystemInfo.h"
#include "engine/Time.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "luabind/LuaEnumerator.h"
#include "luabind/State.h"
#include "script/ScriptErrors.h"
#include "script/engine/EngineBindings.h"
#include "sdk/DeviceIdentifier.h"

using engine::Component;
using engine::Quaternion;
using engine::Renderer;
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

// ---- components by kind ----

// A component class scripts can name in GetComponent and AddComponent.
struct ComponentKind {
  const char* name;
  luabind::TypeId (*type)();
  bool (*matches)(const Component*);
  void (*push)(lua_State*, const std::shared_ptr<Component>&);
};

template <class C>
constexpr ComponentKind KindOf(const char* name) {
  return {name, &luabind::TypeIdOf<C>,
          [](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; },
          [](lua_State* L, const std::shared_ptr<Component>& c) {
            luabind::PushHandle(L, std::weak_ptr<C>(std::static_pointer_cast<C>(c)));
          }};
}

// Derived kinds before their bases: a component is pushed as the first kind it is, of those
// the state has bound.
const std::array<ComponentKind, 9> kKinds{KindOf<engine::Camera>("Camera"),
                                          KindOf<engine::Light>("Light"),
                                          KindOf<engine::MeshRenderer>("MeshRenderer"),
                                          KindOf<engine::SkinnedMeshRenderer>("SkinnedMeshRenderer"),
                                          KindOf<Renderer>("Renderer"),
                                          KindOf<engine::Collider>("Collider"),
                                          KindOf<engine::Animator>("Animator"),
                                          KindOf<engine::ParticleSystem>("ParticleSystem"),
                                          KindOf<Component>("Component")};

struct Kind {
  const ComponentKind* kind;
};

// A found component, pushed as its most derived bound kind.
struct FoundComponent {
  std::shared_ptr<Component> component;
};

}  // namespace

template <>
struct luabind::Stack<Kind> {
  static bool Is(lua_State* L, int i) {
    return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TTABLE;
  }
  static Kind Get(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TSTRING) {
      std::string_view name = lua_tostring(L, i);
      if (name.starts_with("Engine.")) name.remove_prefix(7);
      for (const ComponentKind& k : kKinds)
        if (name == k.name) return {&k};
      throw std::runtime_error("no component kind '" + std::string(lua_tostring(L, i)) + "'");
    }
    if (lua_type(L, i) != LUA_TTABLE) throw ArgumentError(i, "component class or kind name");
    for (const ComponentKind& k : kKinds) {
      const ClassInfo* cls = FindClass(L, k.type());
      if (!cls) continue;
      EnsureBuilt(L, cls);
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->tableRef);
      const bool same = lua_rawequal(L, -1, i);
      lua_pop(L, 1);
      if (same) return {&k};
    }
    throw std::runtime_error("the table is not a component class");
  }
};

template <>
struct luabind::Stack<FoundComponent> {
  static void Push(lua_State* L, const FoundComponent& found) {
    if (!found.component) return lua_pushnil(L);
    for (const ComponentKind& k : kKinds)
      if (FindClass(L, k.type()) && k.matches(found.component.get())) return k.push(L, found.component);
    lua_pushnil(L);
  }
};

namespace {

void BindComponentLookup(luabind::State& lua) {
  lua.Class<SceneObject>("Engine.SceneObject")
      .Method("GetComponent",
              [](SceneObject& o, Kind kind) {
                for (const auto& c : o.Components())
                  if (!c->IsDestroyed() && kind.kind->matches(c.get())) return FoundComponent{c};
                return FoundComponent{};
              })
      .Method("AddComponent", [](SceneObject& o, std::string typeName) {
        Component* added = o.AddComponent(typeName);
        return FoundComponent{o.ComponentPtr(added)};
      });
}

void BindSceneGraph(luabind::State& lua) {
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

void BindSystemInfo(luabind::State& lua) {
  using engine::SystemInfo;
  struct SystemInfoTag {};
  lua.Class<SystemInfoTag>("Engine.SystemInfo")
      .StaticProperty("deviceModel", &SystemInfo::DeviceModel)
      .StaticProperty("operatingSystem", &SystemInfo::OperatingSystem)
      .StaticProperty("processorType", &SystemInfo::ProcessorType)
      .StaticProperty("processorCount", &SystemInfo::ProcessorCount)
      .StaticProperty("systemMemorySize", &SystemInfo::SystemMemorySize)
      .StaticProperty("graphicsDeviceName", &SystemInfo::GraphicsDeviceName)
      .StaticProperty("graphicsDeviceVendor", &SystemInfo::GraphicsDeviceVendor)
      .StaticProperty("graphicsDeviceVersion", &SystemInfo::GraphicsDeviceVersion)
      .StaticProperty("deviceUniqueIdentifier", [] {
        static const std::string id = sdk::DeviceIdentifier::Build();
        return id;
      });
}

}  // namespace

namespace engine_bindings {

void BindScene(luabind::State& lua) {
  BindSceneGraph(lua);
  BindComponentLookup(lua);
  BindSystemInfo(lua);
}

}  // namespace engine_bindings
