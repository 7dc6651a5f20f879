/*
 * Connects a renderer to the property block that components with the same key share. OnStart finds
 * the renderer and calls the virtual SetBlock; a variant's override runs SetAndApply, which gets
 * the block from the pool, writes the variant's values if isNoInit is set, and hands the block to
 * the renderer. The variants differ only in the values they read and write.
 */
#include "view/BaseMatBlock.h"

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "view/MatBlockPool.h"
#include "view/SceneRef.h"

namespace {

// A missing field leaves `into` as it was, so the defaults in the class hold.
void ReadColor(const nlohmann::json& f, const char* name, engine::Color& into) {
  if (auto c = f.find(name); c != f.end()) into = engine::ColorFromJson(*c);
}

}  // namespace

void BaseMatBlock::Configure(const nlohmann::json& f) {
  key = f.value("key", key);
  meshRenderPath_ = f.value("meshRender", meshRenderPath_);
}

void BaseMatBlock::SetBlock() {
  // Calling again with the same key keeps the block; a changed key, or no block so far, asks the
  // pool.
  if (block && oldKey == key) return;
  oldKey = key;
  block = MatBlockPool::Instance ? MatBlockPool::Instance->Alloc(this) : nullptr;
}

void BaseMatBlock::SetAndApply() {
  auto renderer = meshRender.lock();
  if (!renderer || renderer->IsDestroyed()) return;
  // The qualified name bypasses the variant's override, which would call straight back into this
  // method.
  BaseMatBlock::SetBlock();
  if (!block) return;
  // The block is shared, so the values go in once and later calls leave it alone.
  if (isNoInit) {
    isNoInit = false;
    WriteInitialValues(*block);
  }
  renderer->SetPropertyBlock(block.get());
}

void BaseMatBlock::OnStart() {
  // A renderer assigned before the start takes precedence over the configured path.
  if (meshRender.expired()) {
    engine::SceneObject* holder =
        meshRenderPath_.empty() ? &Object() : view::FindObjectByPath(meshRenderPath_);
    meshRender = engine::HandleOf(holder ? holder->GetComponent<engine::MeshRenderer>() : nullptr);
  }
  SetBlock();
}

void BaseMatBlock::OnDestroyed() {
  // The pool may already be gone when the component is destroyed.
  if (MatBlockPool::Instance) MatBlockPool::Instance->RemoveRenderer(this);
}

void StandardMatBlock::Configure(const nlohmann::json& f) {
  BaseMatBlock::Configure(f);
  ReadColor(f, "_Color", _Color);
}

void StandardMatBlock::WriteInitialValues(engine::PropertyBlock& into) const {
  into.SetColor("_Color", _Color);
}

void ToonMatBlock::Configure(const nlohmann::json& f) {
  BaseMatBlock::Configure(f);
  ReadColor(f, "_Color", _Color);
  ReadColor(f, "_HColor", _HColor);
  ReadColor(f, "_SColor", _SColor);
}

void ToonMatBlock::WriteInitialValues(engine::PropertyBlock& into) const {
  into.SetColor("_Color", _Color);
  into.SetColor("_HColor", _HColor);
  into.SetColor("_SColor", _SColor);
}

void UnlitAlphaTestMatBlock::Configure(const nlohmann::json& f) {
  BaseMatBlock::Configure(f);
  ReadColor(f, "_Color", _Color);
}

void UnlitAlphaTestMatBlock::WriteInitialValues(engine::PropertyBlock& into) const {
  into.SetColor("_Color", _Color);
}

void UnlitTransparentNoFogMatBlock::Configure(const nlohmann::json& f) {
  BaseMatBlock::Configure(f);
  ReadColor(f, "_Color", _Color);
}

void UnlitTransparentNoFogMatBlock::WriteInitialValues(engine::PropertyBlock& into) const {
  into.SetColor("_Color", _Color);
}

void VegetationMatBlock::Configure(const nlohmann::json& f) {
  BaseMatBlock::Configure(f);
  ReadColor(f, "_Color1", _Color1);
  ReadColor(f, "_Color2", _Color2);
  // A missing number keeps its default; a value of another type makes the JSON library throw.
  _Color2Level = f.value("_Color2Level", _Color2Level);
  _Color2Fade = f.value("_Color2Fade", _Color2Fade);
}

void VegetationMatBlock::WriteInitialValues(engine::PropertyBlock& into) const {
  into.SetColor("_Color1", _Color1);
  into.SetColor("_Color2", _Color2);
  into.SetFloat("_Color2Level", _Color2Level);
  into.SetFloat("_Color2Fade", _Color2Fade);
}
