#pragma once
// Renderers: components that draw a mesh with a list of shared materials (one per draw of
// the whole mesh; the first is the main one). A property block applied to a renderer is
// copied, so later changes of the caller's block show only when it is applied again;
// removing it shows the materials' own values again. Skinned renderers draw their mesh in
// its bind pose.
//
// Scene-file fields: { "mesh": "cube" | "<model path>", "materials": ["Roof", ...] } where
// materials are names in the material library (a scene's "materials" section defines them).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/PropertyBlock.h"

namespace engine {

class Renderer : public Component {
 public:
  std::shared_ptr<Mesh> mesh;
  std::vector<std::shared_ptr<Material>> sharedMaterials;

  // The first shared material, or nullptr.
  Material* sharedMaterial() const { return sharedMaterials.empty() ? nullptr : sharedMaterials[0].get(); }
  // The renderer's own copy of its first material, made on first use in place of the shared
  // one, so that changes to it show on this renderer only; nullptr without materials.
  std::shared_ptr<Material> OwnMaterial();
  // Takes a copy of the block's values; nullptr removes the renderer's block.
  void SetPropertyBlock(const PropertyBlock* block);
  bool HasPropertyBlock() const { return block_.has_value(); }
  // The renderer's copy (empty when it has none).
  PropertyBlock GetPropertyBlock() const { return block_.value_or(PropertyBlock{}); }
  const PropertyBlock* AppliedBlock() const { return block_ ? &*block_ : nullptr; }
  // The world-space box around the mesh as the object is placed now (empty at the object's
  // position without a mesh).
  Bounds WorldBounds() const;

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"mesh", "materials"}; }
  std::shared_ptr<Component> Clone() const override;

 protected:
  virtual std::shared_ptr<Renderer> MakeEmpty() const = 0;

 private:
  std::optional<PropertyBlock> block_;
  std::shared_ptr<Material> own_;
};

class MeshRenderer : public Renderer {
 protected:
  std::shared_ptr<Renderer> MakeEmpty() const override { return std::make_shared<MeshRenderer>(); }
};

class SkinnedMeshRenderer : public Renderer {
 protected:
  std::shared_ptr<Renderer> MakeEmpty() const override { return std::make_shared<SkinnedMeshRenderer>(); }
};

}  // namespace engine
