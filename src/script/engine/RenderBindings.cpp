// Script bindings of engine/render: cameras, lights, renderers, materials, property blocks,
// and the render and quality settings.

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/PropertyBlock.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

using engine::Camera;
using engine::Color;
using engine::Component;
using engine::Material;
using engine::PropertyBlock;
using engine::Renderer;
using engine::SceneObject;

namespace {

void BindCamera(luabind::State& lua) {
  // main is a getter run at each access, so a script sees the camera that is main at that moment.
  lua.Class<Camera>("Engine.Camera")
      .Fields(engine::kCameraFields)
      .Base<engine::Component>()
      .StaticProperty("main", [] { return engine::HandleOf(Camera::main()); })
      .Field("cullingMask", &Camera::cullingMask)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay);
}

void BindRenderers(luabind::State& lua) {
  lua.Class<engine::Light>("Engine.Light").Fields(engine::kLightFields).Base<Component>();

  // Scripts can create blocks, fill them and hand them to a renderer's SetPropertyBlock, or pass
  // one to GetPropertyBlock to have it overwritten.
  lua.Class<PropertyBlock>("Engine.PropertyBlock")
      .Constructor<>()
      .Method("SetColor", [](PropertyBlock& b, std::string name, Color c) { b.SetColor(name, c); })
      .Method("SetFloat", [](PropertyBlock& b, std::string name, float v) { b.SetFloat(name, v); })
      .Method("GetColor", [](const PropertyBlock& b, std::string name) { return b.GetColor(name); })
      .Method("GetFloat", [](const PropertyBlock& b, std::string name) { return b.GetFloat(name); })
      .Method("Clear", &PropertyBlock::Clear)
      .Property("isEmpty", &PropertyBlock::IsEmpty);

  // There are two ways to construct one: Material(other) makes a copy under the same name,
  // Material(name, shader) a new one. The color property is a shorthand for the value stored as
  // _Color, so it and SetColor with that name change the same thing.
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
        // Colors and floats are looked up separately, so a name held as either counts; one that
        // neither lookup finds gives false.
        return m.Values().FindColor(name).has_value() || m.Values().FindFloat(name).has_value();
      });

  // sharedMaterial is slot 0 of sharedMaterials and reads as nil when there are no slots. The two
  // GetPropertyBlock overloads differ in where the result goes: it is returned, or it replaces the
  // contents of the block passed in.
  lua.Class<Renderer>("Engine.Renderer")
      .Base<Component>()
      .Property(
          "sharedMaterial",
          [](const Renderer& r) { return r.sharedMaterials.empty() ? nullptr : r.sharedMaterials[0]; },
          [](Renderer& r, std::shared_ptr<Material> m) {
            // Checked before the list is touched, so a refused nil changes nothing.
            if (!m) throw std::invalid_argument("a renderer's material cannot be nil");
            // Only the first slot changes: with materials A and B, assigning C leaves C and B. A
            // renderer without slots gets its first one.
            if (r.sharedMaterials.empty())
              r.sharedMaterials.push_back(std::move(m));
            else
              r.sharedMaterials[0] = std::move(m);
          })
      .Property(
          "sharedMaterials", [](const Renderer& r) { return r.sharedMaterials; },
          [](Renderer& r, std::vector<std::shared_ptr<Material>> list) {
            // Replaces the whole list, so the number of slots may change. The getter returns a
            // copy: a script that edits the list it read must assign it back for the renderer to
            // see it.
            r.sharedMaterials = std::move(list);
          })
      .Property("material", [](Renderer& r) { return r.OwnMaterial(); })
      .Property("bounds", [](const Renderer& r) { return r.WorldBounds(); })
      .Method("SetPropertyBlock", [](Renderer& r, PropertyBlock* block) { r.SetPropertyBlock(block); })
      .Method("GetPropertyBlock", [](const Renderer& r) { return r.GetPropertyBlock(); })
      .Method("GetPropertyBlock", [](const Renderer& r, PropertyBlock& into) { into = r.GetPropertyBlock(); })
      .Method("HasPropertyBlock", &Renderer::HasPropertyBlock);
  // These two only name their base, which is enough for a lookup to return them as their own class
  // and for GetComponent with Renderer to find them.
  lua.Class<engine::MeshRenderer>("Engine.MeshRenderer").Base<Renderer>();
  lua.Class<engine::SkinnedMeshRenderer>("Engine.SkinnedMeshRenderer").Base<Renderer>();
}

void BindRenderSettings(luabind::State& lua) {
  using engine::RenderSettings;
  // An empty type to register static members on; no object of it is made here. The fields are
  // bound by address, so scripts change the engine's own variables.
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
            // The limits are inclusive. Throwing before the assignment keeps the previous count
            // when a script passes -1, say.
            if (count < 0 || count > QualitySettings::kMaxVSyncCount)
              throw std::invalid_argument("vSyncCount must be 0 to " +
                                          std::to_string(QualitySettings::kMaxVSyncCount) + ", not " +
                                          std::to_string(count));
            QualitySettings::vSyncCount = count;
          });
}

}  // namespace

namespace engine_bindings {

void BindRender(luabind::State& lua) {
  BindCamera(lua);
  BindRenderers(lua);
  BindRenderSettings(lua);
}

}  // namespace engine_bindings
