// Script bindings of the engine's value types, lights, renderers, materials, property blocks,
// render and quality settings, system information, resources and text assets, and the
// lookup of components by kind.

#include "script/EngineBindings.h"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "engine/Handles.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/SystemInfo.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "luabind/State.h"
#include "script/AnyAsset.h"
#include "sdk/DeviceIdentifier.h"

using engine::Bounds;
using engine::Color;
using engine::Component;
using engine::Material;
using engine::PropertyBlock;
using engine::Quaternion;
using engine::Renderer;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

namespace {

// ---- value types ----

// Constants on the class table, read-only: CS.Engine.Vector3.up.
template <class T>
void AddConstants(luabind::ClassBuilder<T>& cls, std::initializer_list<std::pair<const char*, T>> constants) {
  // Each getter captures its own copy, since the initializer list is gone by the time a script
  // reads the constant. A read returns that value by copy too, so a script that changes the x of
  // the vector it got leaves the constant as it was.
  for (const auto& [name, value] : constants) cls.StaticProperty(name, [value = value] { return value; });
}

// What Vector2 and Vector3 share; a scalar multiplies from either side.
template <class V>
void AddVectorMaths(luabind::ClassBuilder<V>& vector) {
  // sqrMagnitude is the dot product with itself and needs no square root: for (3, 4) it is 25,
  // where magnitude is 5. Lua passes operands in the order written, so 2 * v needs the overload
  // with the number first. Division multiplies by the reciprocal: (2, 4) / 2 becomes (2, 4) * 0.5
  // = (1, 2). Dividing by zero raises no error but yields infinities, or NaN for a component that
  // is 0.
  vector.Property("magnitude", [](const V& v) { return v.Length(); })
      .Property("sqrMagnitude", [](const V& v) { return V::Dot(v, v); })
      .Property("normalized", [](const V& v) { return v.Normalized(); })
      .StaticMethod("Dot", &V::Dot)
      .StaticMethod("Distance", [](V a, V b) { return (a - b).Length(); })
      .StaticMethod("Lerp", &V::Lerp)
      .Operator("__add", [](V a, V b) { return a + b; })
      .Operator("__sub", [](V a, V b) { return a - b; })
      .Operator("__mul", [](V a, float s) { return a * s; })
      .Operator("__mul", [](float s, V a) { return a * s; })
      .Operator("__div", [](V a, float s) { return a * (1 / s); })
      .Operator("__unm", [](V a) { return a * -1; });
}

void BindVector2(luabind::State& lua) {
  // The builder is kept in a variable so that the shared operators and the constants can be added
  // to the same class afterwards.
  auto vector = lua.Class<Vector2>("Engine.Vector2");
  vector.Factory([](float x, float y) {
          return std::make_shared<Vector2>(Vector2{x, y});
        })
      .Factory([] { return std::make_shared<Vector2>(); })
      .Field("x", &Vector2::x)
      .Field("y", &Vector2::y);
  AddVectorMaths(vector);
  AddConstants(vector, {{"zero", {}}, {"one", {1, 1}}, {"up", {0, 1}}, {"right", {1, 0}}});
}

void BindVector3(luabind::State& lua) {
  auto vector = lua.Class<Vector3>("Engine.Vector3");
  vector.Factory([](float x, float y, float z) {
          return std::make_shared<Vector3>(Vector3{x, y, z});
        })
      .Factory([](float x, float y) {
        // Two numbers give a vector in the z = 0 plane: Vector3(1, 2) is (1, 2, 0).
        return std::make_shared<Vector3>(Vector3{x, y, 0});
      })
      .Factory([] { return std::make_shared<Vector3>(); })
      .Field("x", &Vector3::x)
      .Field("y", &Vector3::y)
      .Field("z", &Vector3::z)
      .StaticMethod("Cross", &Vector3::Cross)
      .StaticMethod("Scale", &Vector3::Scale);
  AddVectorMaths(vector);
  // These fix the axes that scripts rely on: x to the right, y up, z forward. down, left and back
  // are their negatives.
  AddConstants(vector, {{"zero", {}},
                        {"one", {1, 1, 1}},
                        {"up", {0, 1, 0}},
                        {"down", {0, -1, 0}},
                        {"left", {-1, 0, 0}},
                        {"right", {1, 0, 0}},
                        {"forward", {0, 0, 1}},
                        {"back", {0, 0, -1}}});
}

void BindQuaternion(luabind::State& lua) {
  // Multiplication composes two quaternions or rotates a vector; the vector must stand on the
  // right, as no overload takes it on the left. Setting eulerAngles replaces the four components
  // together. Inverse normalizes first, so a scaled quaternion such as (0, 0, 0, 2) is inverted as
  // (0, 0, 0, 1). identity and the factory without arguments both depend on the default member
  // values of Quaternion.
  lua.Class<Quaternion>("Engine.Quaternion")
      .Factory([](float x, float y, float z, float w) {
        // The components are stored as given, without normalizing; a script that needs unit length
        // reads normalized.
        return std::make_shared<Quaternion>(Quaternion{x, y, z, w});
      })
      .Factory([] { return std::make_shared<Quaternion>(); })
      .Field("x", &Quaternion::x)
      .Field("y", &Quaternion::y)
      .Field("z", &Quaternion::z)
      .Field("w", &Quaternion::w)
      .Property(
          "eulerAngles", [](const Quaternion& q) { return q.ToEuler(); },
          [](Quaternion& q, Vector3 e) { q = Quaternion::FromEuler(e); })
      .Property("normalized", [](const Quaternion& q) { return q.Normalized(); })
      .StaticProperty("identity", [] { return Quaternion{}; })
      .StaticMethod("Euler",
                    [](float x, float y, float z) {
                      return Quaternion::FromEuler({x, y, z});
                    })
      .StaticMethod("Euler", [](Vector3 e) { return Quaternion::FromEuler(e); })
      .StaticMethod("AngleAxis", &Quaternion::AngleAxis)
      .StaticMethod("LookRotation", [](Vector3 forward) { return Quaternion::LookRotation(forward); })
      .StaticMethod("LookRotation",
                    [](Vector3 forward, Vector3 up) { return Quaternion::LookRotation(forward, up); })
      .StaticMethod("Inverse", [](Quaternion q) { return q.Normalized().Inverse(); })
      .StaticMethod("Slerp", &Quaternion::Slerp)
      .StaticMethod("Lerp", &Quaternion::Lerp)
      .StaticMethod("Dot", &Quaternion::Dot)
      .StaticMethod("Angle", &Quaternion::Angle)
      .Operator("__mul", [](Quaternion a, Quaternion b) { return a * b; })
      .Operator("__mul", [](Quaternion q, Vector3 v) { return q.Rotate(v); });
}

void BindColor(luabind::State& lua) {
  auto color = lua.Class<Color>("Engine.Color");
  color
      .Factory([](float r, float g, float b, std::optional<float> a) {
        // A colour given without alpha is opaque: Color(1, 0, 0) equals the constant red.
        return std::make_shared<Color>(Color{r, g, b, a.value_or(1.0f)});
      })
      .Factory([] { return std::make_shared<Color>(); })
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a)
      .StaticMethod("Lerp", &Color::Lerp)
      .Operator("__add", [](Color x, Color y) { return x + y; })
      .Operator("__sub", [](Color x, Color y) { return x - y; })
      .Operator("__mul", [](Color x, Color y) { return x * y; })
      .Operator("__mul", [](Color x, float s) { return x * s; })
      .Operator("__mul", [](float s, Color x) { return x * s; });
  // yellow is (1, 0.92, 0.016), so it does not equal a Color(1, 1, 0) built by a script. gray and
  // grey are two spellings of one value, and clear is black with alpha 0.
  AddConstants(color, {{"white", {1, 1, 1, 1}},
                       {"black", {0, 0, 0, 1}},
                       {"red", {1, 0, 0, 1}},
                       {"green", {0, 1, 0, 1}},
                       {"blue", {0, 0, 1, 1}},
                       {"yellow", {1, 0.92f, 0.016f, 1}},
                       {"cyan", {0, 1, 1, 1}},
                       {"magenta", {1, 0, 1, 1}},
                       {"gray", {0.5f, 0.5f, 0.5f, 1}},
                       {"grey", {0.5f, 0.5f, 0.5f, 1}},
                       {"clear", {0, 0, 0, 0}}});
}

void BindBounds(luabind::State& lua) {
  // A box is held as its centre and half its size. Setting size keeps the centre, while setting
  // min keeps max, and the reverse, so both centre and extents may change: with x from -1 to 1,
  // setting min x to -3 gives centre -1 and extent 2. SetMinMax replaces both corners in one step,
  // so moving a box from 0..1 to 5..6 does not pass through min 5 with max 1.
  lua.Class<Bounds>("Engine.Bounds")
      .Factory([](Vector3 center, Vector3 size) {
        // Scripts pass the full size: (2, 4, 6) is stored as extents (1, 2, 3).
        return std::make_shared<Bounds>(Bounds{center, size * 0.5f});
      })
      .Factory([] { return std::make_shared<Bounds>(); })
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Property(
          "size", [](const Bounds& b) { return b.Size(); },
          [](Bounds& b, Vector3 s) { b.extents = s * 0.5f; })
      .Property(
          "min", [](const Bounds& b) { return b.Min(); },
          [](Bounds& b, Vector3 min) { b = Bounds::FromMinMax(min, b.Max()); })
      .Property(
          "max", [](const Bounds& b) { return b.Max(); },
          [](Bounds& b, Vector3 max) { b = Bounds::FromMinMax(b.Min(), max); })
      .Method("SetMinMax", [](Bounds& b, Vector3 min, Vector3 max) { b = Bounds::FromMinMax(min, max); })
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("Encapsulate", [](Bounds& b, Vector3 p) { b.Encapsulate(p); })
      .Method("Encapsulate", [](Bounds& b, const Bounds& other) { b.Encapsulate(other); });
}

// ---- components by kind ----

// A component class scripts can name in GetComponent and AddComponent.
struct ComponentKind {
  // Without the "Engine." prefix, which the lookup strips from what a script passes.
  const char* name;
  // Identifies the class in a Lua state, where it may or may not be bound.
  luabind::TypeId (*type)();
  // True for derived classes as well, so a MeshRenderer matches the Renderer kind.
  bool (*matches)(const Component*);
  // Call it only after matches has returned true for the same component, as it casts without a
  // check.
  void (*push)(lua_State*, const std::shared_ptr<Component>&);
};

template <class C>
constexpr ComponentKind KindOf(const char* name) {
  // The lambdas capture nothing, which lets them convert to the plain function pointers of
  // ComponentKind and keeps the table free of allocations.
  return {name, &luabind::TypeIdOf<C>,
          [](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; },
          [](lua_State* L, const std::shared_ptr<Component>& c) {
            // The script gets a weak handle, so holding it does not keep the component alive.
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
  // Points into kKinds, which lives as long as the program. Get either sets it to an entry or
  // throws, so the bound functions use it without a null check.
  const ComponentKind* kind;
};

// A found component, pushed as its most derived bound kind.
struct FoundComponent {
  // Empty when nothing was found, which scripts see as nil.
  std::shared_ptr<Component> component;
};

}  // namespace

// Reads the argument of GetComponent, either a kind's name or its class table. The specialization
// has to stand outside the unnamed namespace and before BindComponentLookup, which first uses it.
template <>
struct luabind::Stack<Kind> {
  // Looks at the Lua type alone, so an unknown name is still accepted here and Get can report it
  // by name. A number is refused, as lua_type does not treat it as a string.
  static bool Is(lua_State* L, int i) {
    return lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TTABLE;
  }
  static Kind Get(lua_State* L, int i) {
    if (lua_type(L, i) == LUA_TSTRING) {
      std::string_view name = lua_tostring(L, i);
      // "Engine.Camera" and "Camera" mean the same kind; 7 is the length of the prefix. The view
      // points into the Lua string, which stays valid while the argument is on the stack.
      if (name.starts_with("Engine.")) name.remove_prefix(7);
      for (const ComponentKind& k : kKinds)
        if (name == k.name) return {&k};
      throw std::runtime_error("no component kind '" + std::string(lua_tostring(L, i)) + "'");
    }
    // Repeats the type test for callers that did not ask Is first.
    if (lua_type(L, i) != LUA_TTABLE) throw ArgumentError(i, "component class or kind name");
    for (const ComponentKind& k : kKinds) {
      // A kind that this state has not bound has no class table to compare with.
      const ClassInfo* cls = FindClass(L, k.type());
      if (!cls) continue;
      // Must come before tableRef is read, so that the reference names the finished class table.
      EnsureBuilt(L, cls);
      // The push moves relative indexes, so i has to be an absolute one: -1 would now mean the
      // class table itself and match at once.
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls->tableRef);
      // Compares identity without calling an __eq metamethod; only the class table itself counts,
      // not one with equal contents.
      const bool same = lua_rawequal(L, -1, i);
      // Popped before the result is acted on, so the stack is level both on return and in the next
      // round.
      lua_pop(L, 1);
      if (same) return {&k};
    }
    throw std::runtime_error("the table is not a component class");
  }
};

// Only Push is defined, as this type serves for results and is not taken as an argument.
template <>
struct luabind::Stack<FoundComponent> {
  static void Push(lua_State* L, const FoundComponent& found) {
    if (!found.component) return lua_pushnil(L);
    // The first match wins, so the order of kKinds decides the class. A MeshRenderer is pushed as
    // MeshRenderer, or as Renderer in a state that has bound only that. Component stands last
    // because it matches whatever is left.
    for (const ComponentKind& k : kKinds)
      if (FindClass(L, k.type()) && k.matches(found.component.get())) return k.push(L, found.component);
    // Reached when none of the kinds that fit is bound in this state.
    lua_pushnil(L);
  }
};

namespace {

void BindComponentLookup(luabind::State& lua) {
  lua.Class<SceneObject>("Engine.SceneObject")
      .Method("GetComponent",
              [](SceneObject& o, Kind kind) {
                // Gives the first live match in the object's own component order. A destroyed
                // component can still be in the list, so it is skipped. The kind asked for only
                // filters: GetComponent("Renderer") on an object with a MeshRenderer returns a
                // MeshRenderer handle where that class is bound.
                for (const auto& c : o.Components())
                  if (!c->IsDestroyed() && kind.kind->matches(c.get())) return FoundComponent{c};
                return FoundComponent{};
              })
      .Method("AddComponent", [](SceneObject& o, std::string typeName) {
        // The name goes on as given: unlike GetComponent, no "Engine." prefix is stripped and
        // kKinds is not consulted. A type outside that table can therefore be asked for, and its
        // handle is of the nearest bound base that the table lists.
        Component* added = o.AddComponent(typeName);
        // ComponentPtr turns the raw pointer into a shared one, from which the weak handle is
        // made.
        return FoundComponent{o.ComponentPtr(added)};
      });
}

// ---- lights, renderers, materials ----

void BindRendering(luabind::State& lua) {
  lua.Class<engine::Light>("Engine.Light")
      .Base<Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<engine::Light>(o); })
      .Field("color", &engine::Light::color)
      .Field("intensity", &engine::Light::intensity);

  lua.Class<PropertyBlock>("Engine.PropertyBlock")
      .Constructor<>()
      .Method("SetColor", [](PropertyBlock& b, std::string name, Color c) { b.SetColor(name, c); })
      .Method("SetFloat", [](PropertyBlock& b, std::string name, float v) { b.SetFloat(name, v); })
      .Method("GetColor", [](const PropertyBlock& b, std::string name) { return b.GetColor(name); })
      .Method("GetFloat", [](const PropertyBlock& b, std::string name) { return b.GetFloat(name); })
      .Method("Clear", &PropertyBlock::Clear)
      .Property("isEmpty", &PropertyBlock::IsEmpty);

  // Material(other) makes a copy under the same name, so changes to the copy's colour do not go
  // through the original. color is shorthand for the "_Color" property, and reads and writes the
  // same value as GetColor and SetColor with that name.
  lua.Class<Material>("Engine.Material")
      .Base<engine::Asset>()
      .Factory([](const Material& other) { return other.Copy(other.Name()); })
      .Factory([](std::string name, std::string shader) { return std::make_shared<Material>(name, shader); })
      .Property("shaderName", [](const Material& m) { return m.ShaderName(); })
      .Property(
          "color", [](const Material& m) { return m.GetColor("_Color"); },
          [](Material& m, Color c) { m.SetColor("_Color", c); })
      .Method("SetColor", [](Material& m, std::string name, Color c) { m.SetColor(name, c); })
      .Method("SetFloat", [](Material& m, std::string name, float v) { m.SetFloat(name, v); })
      .Method("GetColor", [](const Material& m, std::string name) { return m.GetColor(name); })
      .Method("GetFloat", [](const Material& m, std::string name) { return m.GetFloat(name); })
      .Method("HasProperty", [](const Material& m, std::string name) {
        // Asks whether a value is present, not what it is, so a float set to 0 still counts. Only
        // colours and floats are looked up.
        return m.Values().FindColor(name).has_value() || m.Values().FindFloat(name).has_value();
      });

  // sharedMaterial is the first slot of sharedMaterials and reads as nil when there is none.
  // GetPropertyBlock without an argument returns a new block; with one it overwrites that block,
  // so a script can reuse it, but what the block held before is lost.
  lua.Class<Renderer>("Engine.Renderer")
      .Base<Component>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<Renderer>(o); })
      .Property(
          "sharedMaterial",
          [](const Renderer& r) { return r.sharedMaterials.empty() ? nullptr : r.sharedMaterials[0]; },
          [](Renderer& r, std::shared_ptr<Material> m) {
            // Refused before the list is touched, so a failed assignment leaves the renderer as it
            // was.
            if (!m) throw std::invalid_argument("a renderer's material cannot be nil");
            // An empty list gains its first slot; otherwise only slot 0 changes and the others
            // stay.
            if (r.sharedMaterials.empty())
              r.sharedMaterials.push_back(std::move(m));
            else
              r.sharedMaterials[0] = std::move(m);
          })
      .Property(
          "sharedMaterials", [](const Renderer& r) { return r.sharedMaterials; },
          [](Renderer& r, std::vector<std::shared_ptr<Material>> list) {
            // Replaces the slots as a whole. The getter returns a copy of the list, though with
            // the same material objects, so a script that edits the list has to assign it back,
            // while a change to a material in it shows at once.
            r.sharedMaterials = std::move(list);
          })
      .Property("material", [](Renderer& r) { return r.OwnMaterial(); })
      .Property("bounds", [](const Renderer& r) { return r.WorldBounds(); })
      .Method("SetPropertyBlock", [](Renderer& r, PropertyBlock* block) { r.SetPropertyBlock(block); })
      .Method("GetPropertyBlock", [](const Renderer& r) { return r.GetPropertyBlock(); })
      .Method("GetPropertyBlock", [](const Renderer& r, PropertyBlock& into) { into = r.GetPropertyBlock(); })
      .Method("HasPropertyBlock", &Renderer::HasPropertyBlock);
  // Binds a subclass after Renderer, its base. Its own Of is needed because the one on Renderer
  // returns a handle of the base type.
  lua.Class<engine::MeshRenderer>("Engine.MeshRenderer")
      .Base<Renderer>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<engine::MeshRenderer>(o); });
  lua.Class<engine::SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer")
      .Base<Renderer>()
      .StaticMethod("Of", [](SceneObject& o) { return ComponentOf<engine::SkinnedMeshRenderer>(o); });
}

// ---- settings and facts ----

void BindSettings(luabind::State& lua) {
  using engine::RenderSettings;
  // The settings are static members, but Class needs a type to bind them to. The empty tag gives a
  // class table with static members only, and no factory, so scripts cannot create one.
  struct RenderSettingsTag {};
  lua.Class<RenderSettingsTag>("Engine.RenderSettings")
      .StaticField("ambientLight", &RenderSettings::ambientLight)
      .StaticField("fog", &RenderSettings::fog)
      .StaticField("fogColor", &RenderSettings::fogColor)
      .StaticField("fogStartDistance", &RenderSettings::fogStartDistance)
      .StaticField("fogEndDistance", &RenderSettings::fogEndDistance);

  using engine::QualitySettings;
  struct QualitySettingsTag {};
  lua.Class<QualitySettingsTag>("Engine.QualitySettings")
      .StaticProperty(
          "vSyncCount", [] { return QualitySettings::vSyncCount; },
          [](int count) {
            // Tested before the assignment, so a value out of range raises an error and leaves the
            // old setting in force. Both ends are allowed: 0 and kMaxVSyncCount itself.
            if (count < 0 || count > QualitySettings::kMaxVSyncCount)
              throw std::invalid_argument("vSyncCount must be 0 to " +
                                          std::to_string(QualitySettings::kMaxVSyncCount) + ", not " +
                                          std::to_string(count));
            QualitySettings::vSyncCount = count;
          });

  using engine::SystemInfo;
  struct SystemInfoTag {};
  // The properties have getters and no setters, so scripts can only read them.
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
        // Built on the first read and kept for the rest of the process; later reads, from another
        // Lua state too, return the same string.
        static const std::string id = sdk::DeviceIdentifier::Build();
        return id;
      });
}

// ---- resources ----

// The resource at `path` as a `kind` ("text", "texture" or "template"; by default a PNG or
// JPEG file is a texture and anything else text); nil when there is no such file.
AnyAsset LoadResource(const std::string& path, std::optional<std::string> kind) {
  using engine::AssetType;
  // Empty until it is known: set from `kind` when given, else from the extension of the file
  // found.
  std::optional<AssetType> type;
  if (kind) {
    // The kind is checked before any file is looked for, so a wrong one raises an error even where
    // the path does not exist, while a missing file only gives nil.
    type = engine::AssetTypeFromName(*kind);
    if (type != AssetType::Text && type != AssetType::Texture && type != AssetType::Template)
      throw std::invalid_argument("Resources.Load: cannot load a '" + *kind +
                                  "' from the resources folder (text, texture or template)");
  }
  // A kind prefers its own files where several share the path's name.
  std::vector<std::string> extensions;
  if (type == AssetType::Texture) extensions = {".png", ".jpg", ".jpeg"};
  if (type == AssetType::Template) extensions = {".json"};
  // The empty extension comes last for each kind, and is the only one for text or when no kind is
  // given. A texture is looked for as .png, .jpg, .jpeg and then with the empty extension.
  extensions.push_back("");
  std::optional<std::filesystem::path> file;
  std::optional<std::string> bytes;
  for (const std::string& ext : extensions)
    if ((file = engine::Resources::Locate(path, ext))) {
      // The first file located ends the search, whatever Read returns for it; later extensions are
      // not tried.
      bytes = engine::Resources::Read(*file);
      break;
    }
  // An AnyAsset without an asset is pushed to the script as nil.
  if (!bytes) return {};
  if (!type) {
    // The comparison is case-sensitive, so a file ending in .PNG counts as text unless the script
    // asks for "texture". A .json file is text here too; it becomes a template only when that kind
    // is named.
    const std::string ext = file->extension().string();
    type = ext == ".png" || ext == ".jpg" || ext == ".jpeg" ? AssetType::Texture : AssetType::Text;
  }
  // Taken from the path the script asked for, not from the file found: "ui/icon" is named "icon"
  // even when icon.png was loaded.
  std::string name = std::filesystem::path(path).filename().string();
  switch (*type) {
    case AssetType::Texture:
      return {engine::Texture2D::Decode(name, *bytes)};
    case AssetType::Template:
      return {engine::Template::Parse(name, *bytes)};
    default:
      // The bytes can be moved out, as this is their last use.
      return {std::make_shared<engine::TextAsset>(name, std::move(*bytes))};
  }
}

void BindResources(luabind::State& lua) {
  using engine::TextAsset;
  // text and bytes return the same string, since a Lua string can hold any bytes, zeros included.
  // An asset that a script makes from text has an empty name.
  lua.Class<TextAsset>("Engine.TextAsset")
      .Base<engine::Asset>()
      .Factory([](std::string text) { return std::make_shared<TextAsset>("", std::move(text)); })
      .Property("text", [](const TextAsset& t) { return t.Bytes(); })
      .Property("bytes", [](const TextAsset& t) { return t.Bytes(); });

  struct ResourcesTag {};
  // Both overloads end in LoadResource; without a kind the extension decides. The AnyAsset they
  // return is pushed as the class of what was loaded, where that class is bound, so a script can
  // use an image as a texture without a cast.
  lua.Class<ResourcesTag>("Engine.Resources")
      .StaticMethod("Load", [](std::string path) { return LoadResource(path, std::nullopt); })
      .StaticMethod("Load", [](std::string path, std::string kind) { return LoadResource(path, kind); });
}

}  // namespace

// Binds the plain value types, which name no base class and so need neither Component nor Asset.
void BindEngineValues(luabind::State& lua) {
  BindVector2(lua);
  BindVector3(lua);
  BindQuaternion(lua);
  BindColor(lua);
  BindBounds(lua);
}

// Binds what builds on the engine's objects. The classes in BindRendering and the text asset name
// Component or Asset as their base, and their properties exchange the colours and bounds that
// BindEngineValues binds.
void BindEngineTypes(luabind::State& lua) {
  BindComponentLookup(lua);
  BindRendering(lua);
  BindSettings(lua);
  BindResources(lua);
}
