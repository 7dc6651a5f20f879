/*
 * Keeps what a renderer draws with and works out where it lies in the world. Configure fills the
 * mesh and materials from scene data, and OwnMaterial later swaps the first material for a private
 * copy. Clone gets an empty object of the right class from MakeEmpty, then copies the state into
 * it.
 */
#include "engine/render/Renderer.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"

namespace engine {

void Renderer::SetPropertyBlock(const PropertyBlock* block) {
  if (block)
    block_ = *block;
  else
    block_.reset();
}

std::shared_ptr<Material> Renderer::OwnMaterial() {
  if (sharedMaterials.empty() || !sharedMaterials[0]) return nullptr;
  // Putting another material in the first slot makes this test true again, so the next call copies
  // that one.
  if (sharedMaterials[0] != own_) {
    own_ = sharedMaterials[0]->Copy(sharedMaterials[0]->Name() + " (own)");
    sharedMaterials[0] = own_;
  }
  return own_;
}

Bounds Renderer::WorldBounds() const {
  const Transform& t = Object().transform();
  if (!mesh) return {t.Position(), {}};
  // The eight corners of the mesh's box, placed: a rotated box stays inside their box.
  const Bounds& local = mesh->LocalBounds();
  Vector3 lo = local.Min(), hi = local.Max();
  Bounds world{t.TransformPoint(lo), {}};
  // Bits 1, 2 and 4 choose hi over lo on x, y and z: corner 5 is hi.x, lo.y, hi.z. Corner 0
  // already started the box.
  for (int corner = 1; corner < 8; ++corner)
    world.Encapsulate(
        t.TransformPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z}));
  return world;
}

void Renderer::Configure(const nlohmann::json& fields) {
  if (auto m = fields.find("mesh"); m != fields.end()) mesh = MeshLibrary::Get(m->get<std::string>());
  if (auto list = fields.find("materials"); list != fields.end()) {
    sharedMaterials.clear();
    for (const auto& name : *list) {
      auto material = MaterialLibrary::Find(name.get<std::string>());
      if (!material) throw std::runtime_error("renderer: no material " + name.get<std::string>());
      sharedMaterials.push_back(std::move(material));
    }
  }
}

std::shared_ptr<Component> Renderer::Clone() const {
  auto copy = MakeEmpty();
  copy->mesh = mesh;
  // own_ is not copied: the clone shares the first material until its own OwnMaterial call makes a
  // separate copy.
  copy->sharedMaterials = sharedMaterials;
  copy->block_ = block_;
  copy->SetEnabled(Enabled());
  return copy;
}

}  // namespace engine
