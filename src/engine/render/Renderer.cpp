#include "engine/render/Renderer.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace engine {

void Renderer::SetPropertyBlock(const PropertyBlock* block) {
  if (block)
    block_ = *block;
  else
    block_.reset();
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
  copy->sharedMaterials = sharedMaterials;
  copy->block_ = block_;
  copy->SetEnabled(Enabled());
  return copy;
}

}  // namespace engine
