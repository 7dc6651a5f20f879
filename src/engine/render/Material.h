#pragma once
// Materials: shared assets naming a shader and its colour and float values. Renderers hold
// materials by pointer, so a change shows on every renderer that uses the material. The
// library keeps materials by name for the whole process: a scene that names a material that
// exists already gets the existing one with whatever changes it has seen.
//
// A material description (scene files' "materials" section, Material/<M>.mat files):
//   { "shader": "Toon", "colors": { "_Color": [1, 0.5, 0, 1] }, "floats": { "_Color2Level": 2 } }
// Colours are [r, g, b] or [r, g, b, a] in 0..1; "shader" is one of Shaders::Names().

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "engine/Asset.h"
#include "engine/render/PropertyBlock.h"

namespace engine {

class Schema;

class Material : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Material;

  // Throws std::invalid_argument for a shader that does not exist.
  Material(std::string name, std::string shader);
  // Throws std::invalid_argument for a malformed description.
  static std::shared_ptr<Material> FromJson(std::string name, const nlohmann::json& description);
  // A material file: {"shader": "Toon", "colors": {"_Color": [r, g, b(, a)]}, "floats": {...}}.
  static const Schema& FileSchema();

  // A new material, not in the library, with this one's shader and values.
  std::shared_ptr<Material> Copy(std::string name) const;

  const std::string& ShaderName() const { return shader_; }
  void SetColor(const std::string& name, Color value) { values_.SetColor(name, value); }
  void SetFloat(const std::string& name, float value) { values_.SetFloat(name, value); }
  Color GetColor(const std::string& name) const { return values_.GetColor(name); }
  float GetFloat(const std::string& name) const { return values_.GetFloat(name); }
  const PropertyBlock& Values() const { return values_; }

 private:
  std::string shader_;
  PropertyBlock values_;
};

class MaterialLibrary {
 public:
  // The material of that name, or nullptr.
  static std::shared_ptr<Material> Find(const std::string& name);
  // Adds the material unless one of its name exists; returns the one the library holds.
  static std::shared_ptr<Material> Add(std::shared_ptr<Material> material);
  static void Clear();
};

// Parses [r, g, b] or [r, g, b, a]; throws std::invalid_argument otherwise.
Color ColorFromJson(const nlohmann::json& value);

}  // namespace engine
