#pragma once
// BaseMatBlock and its variants: components that give a renderer the pool's shared block for
// their key, the first of a key writing its own configured values into the new block.
//
// Scene-file fields: "key", "meshRender" (an object path; default: the renderer on the same
// object), and per variant its values: "_Color", "_HColor", "_SColor", "_Color1", "_Color2"
// as [r, g, b(, a)], "_Color2Level", "_Color2Fade" as numbers.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // Reads "key", "meshRender" and the variant's values by their property names.
  void Configure(const nlohmann::json& fields) override;

 protected:
  // A variant's values: its members under their shader's property names.
  struct Values {
    std::vector<std::pair<const char*, engine::Color*>> colors;
    std::vector<std::pair<const char*, float*>> floats;
  };
  // The default of a property, from the shader's own table (engine::Shaders::Describe).
  static engine::Color DefaultColor(std::string_view shader, std::string_view property);
  static float DefaultFloat(std::string_view shader, std::string_view property);

  void OnStart() override;
  void OnDestroyed() override;
  // The variant's steps of SetBlock: its values into a new block, then the block applied.
  void SetAndApply();
  virtual Values Properties() = 0;

 private:
  std::string meshRenderPath_;
};

class StandardMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color = DefaultColor("Standard", "_Color");
  void SetBlock() override { SetAndApply(); }

 protected:
  Values Properties() override { return {{{"_Color", &_Color}}, {}}; }
};

class ToonMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color = DefaultColor("Toon", "_Color");
  engine::Color _HColor = DefaultColor("Toon", "_HColor");
  engine::Color _SColor = DefaultColor("Toon", "_SColor");
  void SetBlock() override { SetAndApply(); }

 protected:
  Values Properties() override {
    return {{{"_Color", &_Color}, {"_HColor", &_HColor}, {"_SColor", &_SColor}}, {}};
  }
};

class UnlitAlphaTestMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color = DefaultColor("UnlitAlphaTest", "_Color");
  void SetBlock() override { SetAndApply(); }

 protected:
  Values Properties() override { return {{{"_Color", &_Color}}, {}}; }
};

class UnlitTransparentNoFogMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color = DefaultColor("UnlitTransparentNoFog", "_Color");
  void SetBlock() override { SetAndApply(); }

 protected:
  Values Properties() override { return {{{"_Color", &_Color}}, {}}; }
};

class VegetationMatBlock : public BaseMatBlock {
 public:
  engine::Color _Color1 = DefaultColor("Vegetation", "_Color1");
  engine::Color _Color2 = DefaultColor("Vegetation", "_Color2");
  float _Color2Level = DefaultFloat("Vegetation", "_Color2Level");
  float _Color2Fade = DefaultFloat("Vegetation", "_Color2Fade");
  void SetBlock() override { SetAndApply(); }

 protected:
  Values Properties() override {
    return {{{"_Color1", &_Color1}, {"_Color2", &_Color2}},
            {{"_Color2Level", &_Color2Level}, {"_Color2Fade", &_Color2Fade}}};
  }
};
