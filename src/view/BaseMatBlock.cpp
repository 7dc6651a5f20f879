/*
 * Finds the mesh renderer for a component and gives it the pool's block for the component's key.
 * OnStart resolves the renderer and then calls the virtual SetBlock, which the variants route to
 * SetAndApply. That step fetches the block, writes the variant's values while isNoInit is set, and
 * hands the block to the renderer.
 */
#include "view/BaseMatBlock.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shaders.h"
#include "view/MatBlockPool.h"
#include "view/SceneRef.h"

namespace {

const engine::ShaderProperty& Property(std::string_view shader, std::string_view name) {
  for (const engine::ShaderProperty& p : engine::Shaders::Describe(shader).properties)
    if (p.name == name) return p;
  throw std::logic_error("the shader " + std::string(shader) + " has no property " + std::string(name));
}

}  // namespace

engine::Color BaseMatBlock::DefaultColor(std::string_view shader, std::string_view property) {
  return Property(shader, property).color;
}

float BaseMatBlock::DefaultFloat(std::string_view shader, std::string_view property) {
  return Property(shader, property).value;
}

void BaseMatBlock::Configure(const nlohmann::json& f) {
  key = f.value("key", key);
  meshRenderPath_ = f.value("meshRender", meshRenderPath_);
  Values values = Properties();
  // Properties() returns pointers to the variant's members, so the values are written in place; a
  // missing field keeps its default.
  for (auto [name, color] : values.colors)
    if (auto c = f.find(name); c != f.end()) *color = engine::ColorFromJson(*c);
  for (auto [name, value] : values.floats) *value = f.value(name, *value);
}

void BaseMatBlock::SetBlock() {
  // The block is kept while the key stays the same. Without a pool it stays null, so a later call
  // tries again.
  if (block && oldKey == key) return;
  oldKey = key;
  block = MatBlockPool::Instance ? MatBlockPool::Instance->Alloc(this) : nullptr;
}

void BaseMatBlock::SetAndApply() {
  auto renderer = meshRender.lock();
  if (!renderer || renderer->IsDestroyed()) return;
  // The qualified name is needed: the variants' override calls SetAndApply, so a virtual call here
  // would recurse without end.
  BaseMatBlock::SetBlock();
  if (!block) return;
  if (isNoInit) {
    isNoInit = false;
    Values values = Properties();
    for (auto [name, color] : values.colors) block->SetColor(name, *color);
    for (auto [name, value] : values.floats) block->SetFloat(name, *value);
  }
  renderer->SetPropertyBlock(block.get());
}

void BaseMatBlock::OnStart() {
  if (meshRender.expired()) {
    engine::SceneObject* holder =
        meshRenderPath_.empty() ? &Object() : view::FindObjectByPath(meshRenderPath_);
    meshRender = engine::HandleOf(holder ? holder->GetComponent<engine::MeshRenderer>() : nullptr);
  }
  SetBlock();
}

void BaseMatBlock::OnDestroyed() {
  if (MatBlockPool::Instance) MatBlockPool::Instance->RemoveRenderer(this);
}
