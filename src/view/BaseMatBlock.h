#pragma once
// BaseMatBlock and its variants: components that give a renderer the pool's shared block for
// their key, the first of a key writing its own configured values into the new block.
//
// Scene-file fields: "key", "meshRender" (an object path; default: the renderer on the same
// object), and per variant its values: "_Color", "_HColor", "_SColor", "_Color1", "_Color2"
// as [r, g, b(, a)], "_Color2Level", "_Color2Fade" as numbers.

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/PropertyBlock.h"

namespace engine {
class MeshRenderer;
}

class BaseMatBlock : public engine::Component {
 public:
  std::string key;
  std::string oldKey;
  std::weak_ptr<engine::MeshRenderer> meshRender;
  std::shared_ptr<engine::PropertyBlock> block;
  bool isNoInit = false;

  virtual void SetBlock();

  void Configure(const nlohmann::json& fields) override;

 protected:
  void OnStart() override;
  void OnDestroyed() override;
  // The variant's steps of SetBlock: its values into a new block, then the block applied.
  void SetAndApply();
  virtual void WriteInitialValues(engine::PropertyBlock& into) const = 0;

 private:
  std::string meshRenderPath_;
};

class StandardMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color{1, 1, 1, 1};
  void SetBlock() override { SetAndApply(); }
  void Configure(const nlohmann::json& fields) override;

 protected:
  void WriteInitialValues(engine::PropertyBlock& into) const override;
};

class ToonMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color{1, 1, 1, 1};
  engine::Color _HColor{1, 1, 1, 1};
  engine::Color _SColor{0.5f, 0.5f, 0.5f, 1};
  void SetBlock() override { SetAndApply(); }
  void Configure(const nlohmann::json& fields) override;

 protected:
  void WriteInitialValues(engine::PropertyBlock& into) const override;
};

class UnlitAlphaTestMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color{1, 1, 1, 1};
  void SetBlock() override { SetAndApply(); }
  void Configure(const nlohmann::json& fields) override;

 protected:
  void WriteInitialValues(engine::PropertyBlock& into) const override;
};

class UnlitTransparentNoFogMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color{1, 1, 1, 1};
  void SetBlock() override { SetAndApply(); }
  void Configure(const nlohmann::json& fields) override;

 protected:
  void WriteInitialValues(engine::PropertyBlock& into) const override;
};

class VegetationMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color1{0.1f, 0.4f, 0.1f, 1};
  engine::Color _Color2{0.4f, 0.7f, 0.2f, 1};
  float _Color2Level = 0;
  float _Color2Fade = 1;
  void SetBlock() override { SetAndApply(); }
  void Configure(const nlohmann::json& fields) override;

 protected:
  void WriteInitialValues(engine::PropertyBlock& into) const override;
};
