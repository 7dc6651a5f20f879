// Script bindings of the scene graph and the process facts (engine/'s scene objects,
// transforms, components, time, screen, application, log, the trace's profiler spans and system
// information), and the lookup of components by kind.

#include <array>
#include <stdexcept>
#include <string>

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Handles.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/SystemInfo.h"
#include "engine/Template.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "luabind/Guard.h"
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
  // Each pass resumes the table once and then suspends for the wait it asked for. Yielding 0.5 and
  // then nil, for example, sleeps half a second, resumes, and sleeps until the next frame.
  while (true) {
    // Tested on each pass because the Lua state may have been released while the routine was
    // suspended, and it must still exist before MoveNext runs Lua code.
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

// A bound component class a script names in GetComponent and AddComponent: a class table
// (CS.Engine.Light, CS.CameraFollow) or a full name, for the engine's without "Engine."
// ("Light", "Engine.Light", "CameraFollow").
struct Kind {
  // Stack<Kind>::Get hands out a Kind only after checking that this pointer is set and that its
  // class derives from Component, so the functions that receive a Kind use it without a check of
  // their own.
  const luabind::ClassInfo* cls;
};

// A found component, pushed as the most derived class the state has bound for it.
struct FoundComponent {
  std::shared_ptr<Component> component;
};

const luabind::ClassInfo& ComponentClass(lua_State* L) {
  return luabind::RequireClass<Component>(L);
}

// The component as an object of `cls`, or null when it is not one.
void* AsKind(lua_State* L, Component* c, const luabind::ClassInfo* cls) {
  return luabind::CastDown(&ComponentClass(L), c, cls);
}

FoundComponent FirstOf(lua_State* L, SceneObject& o, const luabind::ClassInfo* cls) {
  // Goes in list order and skips components that are destroyed but still allocated until the end
  // of the frame. A derived class matches too, so asking for Renderer can return a MeshRenderer.
  for (const auto& c : o.Components())
    if (!c->IsDestroyed() && AsKind(L, c.get(), cls)) return {c};
  return {};
}

// Counts the class itself, so null is 0, Component 1, Renderer 2 and MeshRenderer 3. The larger
// number marks the more derived class when two are on the same chain.
int Depth(const luabind::ClassInfo* cls) {
  int depth = 0;
  for (; cls; cls = cls->base) ++depth;
  return depth;
}

// Class.Of(obj) on every component class: its first live component of that class, or nil.
int ComponentOfClass(lua_State* L);

}  // namespace

template <>
struct luabind::Stack<Kind> {
  // Looks at the type alone: an unknown name passes here and fails in Get, with an error that
  // quotes it. lua_type is strict, whereas lua_isstring would also accept numbers.
  static bool Is(lua_State* L, int i) {
    return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TTABLE;
  }
  static Kind Get(lua_State* L, int i) {
    const ClassInfo& component = ComponentClass(L);
    if (lua_type(L, i) == LUA_TSTRING) {
      const std::string name = lua_tostring(L, i);
      const State& state = State::From(L);
      const ClassInfo* cls = state.FindClassByName(name);
      // The name is tried as given, then with the prefix. "Light" finds Engine.Light on the second
      // try, while a host component with the same short name wins on the first. A first hit that
      // is not a component falls through as well.
      if (!cls || !cls->DerivesFrom(&component)) cls = state.FindClassByName("Engine." + name);
      if (!cls || !cls->DerivesFrom(&component)) throw std::runtime_error("no component kind '" + name + "'");
      return {cls};
    }
    if (lua_type(L, i) != LUA_TTABLE) throw ArgumentError(i, "component class or kind name");
    const ClassInfo* cls = ClassOfTable(L, i);
    if (!cls || !cls->DerivesFrom(&component)) throw std::runtime_error("the table is not a component class");
    return {cls};
  }
};

template <>
struct luabind::Stack<FoundComponent> {
  static void Push(lua_State* L, const FoundComponent& found) {
    if (!found.component) return lua_pushnil(L);
    // Tries the bound classes and keeps the deepest that fits, whatever order they come in. A
    // MeshRenderer fits Component, Renderer and MeshRenderer, and goes out as the last; one whose
    // own class is not bound goes out as its nearest bound base.
    const ClassInfo* best = nullptr;
    void* as = nullptr;
    State::From(L).ForEachClass([&](const ClassInfo& cls) {
      if (best && Depth(&cls) <= Depth(best)) return;
      if (void* p = AsKind(L, found.component.get(), &cls)) {
        best = &cls;
        as = p;
      }
    });
    // The box gets a weak pointer, so a script that keeps the component does not keep it alive.
    PushBox(L, best, as, {}, std::weak_ptr<void>(found.component), BoxKind::Handle);
  }
};

namespace {

// One C function serves the component classes: upvalue 1 tells which class it was bound for, so
// Light.Of and Camera.Of differ only in that pointer.
int ComponentOfClass(lua_State* L) {
  const auto* cls = static_cast<const luabind::ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  const int n =
      luabind::detail::Guarded(L, cls->fullName + ".Of", luabind::detail::MemberKind::Function, [&] {
        luabind::ObjectRef<SceneObject> object = luabind::ToObject<SceneObject>(L, 1, false);
        luabind::Stack<FoundComponent>::Push(L, FirstOf(L, *object.ptr, cls));
        return 1;
      });
  // A negative count means failure. The lambda's C++ objects and the name string are already
  // destroyed here, before the pending error is passed on.
  return n < 0 ? luabind::detail::PushPending(L) : n;
}

// The registry's type name of a component class: its full name, or the part after the last
// dot ("Engine.Light" is "Light").
std::string TypeNameOf(const luabind::ClassInfo* cls) {
  if (engine::ComponentRegistry::Has(cls->fullName)) return cls->fullName;
  // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned:
  // CameraFollow stays CameraFollow.
  return cls->fullName.substr(cls->fullName.rfind('.') + 1);
}

// ---- what a template says, read before it is instanced ----

// A template's root transform as its description gives it.
struct TemplateTransform {
  Vector3 localPosition, localEulerAngles, localScale{1, 1, 1};
  int childCount = 0;
};

// A setting of a template's component as Lua values: JSON objects and arrays become tables.
struct TemplateSetting {
  // Borrowed: it points into the template's description or at a static empty object, so it must be
  // pushed before that description changes or goes away.
  const nlohmann::json* value;
};

Vector3 DescribedVector(const nlohmann::json& transform, const char* key, Vector3 fallback) {
  auto v = transform.find(key);
  // A missing key, a value that is not an array and an array of the wrong length are treated
  // alike: [1, 2] gives the fallback. An element such as a string makes get throw.
  if (v == transform.end() || !v->is_array() || v->size() != 3) return fallback;
  return {(*v)[0].get<float>(), (*v)[1].get<float>(), (*v)[2].get<float>()};
}

TemplateTransform TransformOf(const engine::Template& t) {
  const nlohmann::json& d = t.Description();
  TemplateTransform out;
  // value() throws on JSON that is not an object, so such a description returns the defaults
  // first.
  if (!d.is_object()) return out;
  const nlohmann::json transform = d.value("transform", nlohmann::json::object());
  out.localPosition = DescribedVector(transform, "position", {});
  out.localEulerAngles = DescribedVector(transform, "rotation", {});
  out.localScale = DescribedVector(transform, "scale", {1, 1, 1});
  out.childCount = static_cast<int>(d.value("children", nlohmann::json::array()).size());
  return out;
}

// The "fields" of the template's first component of that kind (a type of the kind or derived
// from it), or nullopt.
std::optional<TemplateSetting> TemplateComponent(lua_State* L, const engine::Template& t, Kind kind) {
  const nlohmann::json& d = t.Description();
  if (!d.is_object() || !d.contains("components")) return std::nullopt;
  // Static because the result keeps a pointer to it. A component without fields thus gives an
  // empty table, and nil is left to mean that there is no such component.
  static const nlohmann::json kNoFields = nlohmann::json::object();
  const luabind::State& state = luabind::State::From(L);
  for (const auto& c : d["components"]) {
    const std::string type = c.value("type", std::string());
    const luabind::ClassInfo* cls = state.FindClassByName(type);
    // Resolves the type the way Kind does, as written and then with the prefix. A type with no
    // bound class is passed over.
    if (!cls || !cls->DerivesFrom(&ComponentClass(L))) cls = state.FindClassByName("Engine." + type);
    if (cls && cls->DerivesFrom(kind.cls)) {
      auto fields = c.find("fields");
      return TemplateSetting{fields == c.end() ? &kNoFields : &*fields};
    }
  }
  return std::nullopt;
}

}  // namespace

template <>
struct luabind::Stack<TemplateSetting> {
  // Converts recursively: a nested array or object is pushed by the same function, so the script
  // gets a full copy that later changes to the JSON do not reach.
  static void Push(lua_State* L, const TemplateSetting& setting) {
    const nlohmann::json& v = *setting.value;
    switch (v.type()) {
      case nlohmann::json::value_t::boolean:
        return lua_pushboolean(L, v.get<bool>());
      case nlohmann::json::value_t::number_integer:
      case nlohmann::json::value_t::number_unsigned:
        return lua_pushinteger(L, v.get<lua_Integer>());
      case nlohmann::json::value_t::number_float:
        return lua_pushnumber(L, v.get<double>());
      case nlohmann::json::value_t::string:
        return Stack<std::string>::Push(L, v.get<std::string>());
      case nlohmann::json::value_t::array:
      case nlohmann::json::value_t::object: {
        // One level holds three slots: the table, a key and a value. Deep nesting could exceed the
        // slots Lua guarantees a C function, so each level reserves its own.
        luaL_checkstack(L, 3, "template setting");
        lua_createtable(L, v.is_array() ? static_cast<int>(v.size()) : 0,
                        v.is_object() ? static_cast<int>(v.size()) : 0);
        // Lua arrays start at 1 and index is raised before use, so a JSON array of two elements
        // fills slots 1 and 2.
        lua_Integer index = 0;
        for (auto it = v.begin(); it != v.end(); ++it) {
          if (v.is_array())
            lua_pushinteger(L, ++index);
          else
            Stack<std::string>::Push(L, it.key());
          // The pushed value is on top, the key under it and the table at -3; lua_rawset pops the
          // first two, leaving the table for the next round or as the result. A null stores nil,
          // so its key is absent in Lua.
          Push(L, {&*it});
          lua_rawset(L, -3);
        }
        return;
      }
      default:
        return lua_pushnil(L);
    }
  }
};

namespace {

void BindTemplateReads(luabind::State& lua) {
  lua.Class<TemplateTransform>("Engine.TemplateTransform")
      .Property("localPosition", [](const TemplateTransform& t) { return t.localPosition; })
      .Property("localEulerAngles", [](const TemplateTransform& t) { return t.localEulerAngles; })
      .Property("localRotation",
                [](const TemplateTransform& t) { return Quaternion::FromEuler(t.localEulerAngles); })
      .Property("localScale", [](const TemplateTransform& t) { return t.localScale; })
      .Property("childCount", [](const TemplateTransform& t) { return t.childCount; });
  lua.Class<engine::Template>("Engine.Template")
      .Property("activeSelf",
                [](const engine::Template& t) {
                  // A template that does not mention active counts as active; the object test
                  // comes first because value() would throw on anything else.
                  return t.Description().is_object() && t.Description().value("active", true);
                })
      .Property("transform", &TransformOf)
      .Method("GetComponent",
              [L = lua.L()](const engine::Template& t, Kind kind) { return TemplateComponent(L, t, kind); });
}

void BindComponentLookup(luabind::State& lua) {
  lua.Class<Component>("Engine.Component").ClassFunction("Of", luabind::Raising<ComponentOfClass>);
  lua.Class<SceneObject>("Engine.SceneObject")
      .Method("GetComponent", [L = lua.L()](SceneObject& o, Kind kind) { return FirstOf(L, o, kind.cls); })
      .Method("AddComponent",
              [](SceneObject& o, std::string typeName) {
                // AddComponent returns a bare pointer; ComponentPtr gives the shared one, which
                // FoundComponent needs to push it as its most derived class.
                Component* added = o.AddComponent(typeName);
                return FoundComponent{o.ComponentPtr(added)};
              })
      .Method("AddComponent", [](SceneObject& o, Kind kind) {
        // The class is turned back into the name the registry knows, so Engine.Light is added as
        // Light unless the registry has the full name.
        Component* added = o.AddComponent(TypeNameOf(kind.cls));
        return FoundComponent{o.ComponentPtr(added)};
      });
}

// Calls upvalue 2 with the closure's arguments inside a span named by upvalue 1. An error ends
// no span here: what it leaves open ends with the hook (or the frame) it ran in.
int CallProfiled(lua_State* L) {
  const int arguments = lua_gettop(L);
  engine::Trace::Begin(lua_tostring(L, lua_upvalueindex(1)));
  lua_pushvalue(L, lua_upvalueindex(2));
  // Moves the function below its arguments, as lua_call expects: a, b, f becomes f, a, b.
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  engine::Trace::End();
  // lua_call has removed the function and its arguments, so what remains on the stack is the
  // results, and they are passed on whatever their number.
  return lua_gettop(L);
}

luabind::Ref ProfiledFunction(const std::string& name, const luabind::Ref& function) {
  lua_State* L = function.State();
  if (!L) throw std::invalid_argument("Profiler.Wrap needs a name and a function");
  luabind::StackGuard guard(L);
  function.Push(L);
  const bool callable = lua_isfunction(L, -1);
  lua_pop(L, 1);
  // Checked at wrapping time, so a mistake shows where Wrap is called and not at the first call. A
  // table with __call is refused too, as lua_isfunction accepts only functions.
  if (!callable) throw std::invalid_argument("Profiler.Wrap needs a name and a function");
  // Pushed in this order to become upvalues 1 and 2, as CallProfiled reads them; lua_pushcclosure
  // takes both off the stack.
  lua_pushlstring(L, name.data(), name.size());
  function.Push(L);
  lua_pushcclosure(L, &CallProfiled, 2);
  luabind::Ref wrapped(L, -1);
  lua_pop(L, 1);
  return wrapped;
}

// Create's result is turned into a weak pointer, so a script variable that holds a new object does
// not keep it alive.
void BindSceneGraph(luabind::State& lua) {
  // Destroyed objects and components stay allocated until the end of their frame; handles
  // to them die at once.
  lua.Class<SceneObject>("Engine.SceneObject")
      .AliveWhile([](const SceneObject& o) { return !o.IsDestroyed(); })
      .Describe([](const SceneObject& o) { return o.Name(); })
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

  // A transform lives as long as its object, so its liveness test asks the object. The rotation
  // setters normalize first: a quaternion of length 2 from script arithmetic is passed on with
  // length 1. eulerAngles is recomputed from the rotation, so the angles read may not be those
  // written: 370 degrees about an axis is the same rotation as 10.
  lua.Class<Transform>("Engine.Transform")
      .AliveWhile([](const Transform& t) { return !t.Object().IsDestroyed(); })
      .Describe([](const Transform& t) { return t.Object().Name(); })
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
                  // The local z axis turned by the world rotation; scale has no part in it. With
                  // no rotation it is (0, 0, 1).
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
                // The direction runs from the transform to the target: from (0, 0, 1) to (0, 0, 5)
                // it is (0, 0, 4). Without an up argument, world y is used.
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

  // A host frame routine a bound member hands back unstarted; StartRoutine runs it once.
  lua.Class<engine::Routine>("Engine.Routine");
  lua.Class<engine::Component>("Engine.Component")
      .AliveWhile([](const engine::Component& c) { return !c.IsDestroyed(); })
      .Describe([](const engine::Component& c) { return c.Object().Name(); })
      .Property("object", [](engine::Component& c) { return HandleOf(&c.Object()); })
      .Property(
          "enabled", [](const engine::Component& c) { return c.Enabled(); },
          [](engine::Component& c, bool e) { c.SetEnabled(e); })
      .Method("StartRoutine",
              [](engine::Component& c, engine::Routine& routine) {
                // Starting moves the routine out of the script's object and leaves that empty,
                // which is how a second start is noticed.
                if (routine.Empty()) throw std::runtime_error("this routine has already been started");
                return c.StartRoutine(std::move(routine));
              })
      .Method("StartRoutine",
              [](engine::Component& c, luabind::LuaEnumerator e) {
                // RunEnumerator takes the enumerator by value, so it lives in the coroutine's
                // frame; a reference would dangle once this lambda returned.
                return c.StartRoutine(RunEnumerator(std::move(e)));
              })
      .Method("StopRoutine", [](engine::Component& c, engine::RoutineId id) { c.StopRoutine(id); });

  // Time has only static members here, so an empty type stands in for it, and the same is done for
  // the static classes below. Only timeScale is bound as a field that scripts can write.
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

  // A script that calls Begin has to call End itself; a function made by Wrap does both around a
  // call that returns normally.
  struct ProfilerTag {};
  lua.Class<ProfilerTag>("Engine.Profiler")
      .StaticMethod("Begin", [](std::string name) { engine::Trace::Begin(name); })
      .StaticMethod("End", [] { engine::Trace::End(); })
      .StaticMethod("Wrap",
                    [](std::string name, luabind::Ref function) { return ProfiledFunction(name, function); });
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
        // Built at the first read and kept for the life of the process, so later reads return the
        // same value.
        static const std::string id = sdk::DeviceIdentifier::Build();
        return id;
      });
}

}  // namespace

namespace engine_bindings {

// SceneObject and Component are each opened by both of the first two functions; opening a class
// again adds members to it.
void BindScene(luabind::State& lua) {
  BindSceneGraph(lua);
  BindComponentLookup(lua);
  BindTemplateReads(lua);
  BindSystemInfo(lua);
}

}  // namespace engine_bindings
