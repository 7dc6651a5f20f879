/*
 * Builds materials from code or JSON and keeps a process-wide map of them by name. FromJson
 * constructs the material, which checks the shader name, then fills in colours and floats through
 * the setters. It does not register the result: that takes a separate MaterialLibrary::Add, whose
 * return value is the material to use from then on.
 */
#include "engine/render/Material.h"

#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameFile.h"
#include "engine/render/Shaders.h"

namespace engine {

Material::Material(std::string name, std::string shader)
    : Asset(std::move(name), kType), shader_(std::move(shader)) {
  // `name` has been moved into Asset by now, so the message takes it from Name().
  if (!Shaders::Exists(shader_)) throw std::invalid_argument("material " + Name() + ": no shader " + shader_);
}

std::shared_ptr<Material> Material::Copy(std::string name) const {
  auto copy = std::make_shared<Material>(std::move(name), shader_);
  copy->values_ = values_;
  return copy;
}

// Values are not clamped, and a missing alpha means opaque: [1, 0.5, 0] gives (1, 0.5, 0, 1).
Color ColorFromJson(const nlohmann::json& value) {
  if (!value.is_array() || value.size() < 3 || value.size() > 4)
    throw std::invalid_argument("a colour is [r, g, b] or [r, g, b, a], not " + value.dump());
  for (const auto& v : value)
    if (!v.is_number())
      throw std::invalid_argument("a colour is [r, g, b] or [r, g, b, a], not " + value.dump());
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>(),
          value.size() == 4 ? value[3].get<float>() : 1.0f};
}

const Schema& Material::FileSchema() {
  static const Schema colors = Schema().AnyKey(Schema::Either(Schema::Numbers(3), Schema::Numbers(4)));
  static const Schema floats = Schema().AnyKey(Schema::Number());
  static const Schema material = Schema()
                                     .Key("shader", Schema::String())
                                     .Key("colors", Schema::Object(colors))
                                     .Key("floats", Schema::Object(floats));
  return material;
}

std::shared_ptr<Material> Material::FromJson(std::string name, const nlohmann::json& d) {
  if (!d.is_object() || !d.contains("shader") || !d["shader"].is_string())
    throw std::invalid_argument("material " + name + " needs a \"shader\" name");
  auto material = std::make_shared<Material>(name, d["shader"].get<std::string>());
  // The constructor call stays outside the try because its message names the material already;
  // errors from the values get that prefix in the catch.
  try {
    // Being a named const object, `none` lets both lookups below yield references instead of
    // copies. The contains tests must come first, since operator[] on a const object requires the
    // key to exist.
    const nlohmann::json none = nlohmann::json::object();
    const auto& colors = d.contains("colors") ? d["colors"] : none;
    const auto& floats = d.contains("floats") ? d["floats"] : none;
    for (const auto& [key, value] : colors.items()) material->SetColor(key, ColorFromJson(value));
    for (const auto& [key, value] : floats.items()) {
      if (!value.is_number()) throw std::invalid_argument("float " + key + " is not a number");
      material->SetFloat(key, value.get<float>());
    }
  } catch (const std::exception& e) {
    throw std::invalid_argument("material " + name + ": " + e.what());
  }
  return material;
}

namespace {
std::map<std::string, std::shared_ptr<Material>>& library() {
  static std::map<std::string, std::shared_ptr<Material>> materials;
  return materials;
}
}  // namespace

std::shared_ptr<Material> MaterialLibrary::Find(const std::string& name) {
  auto it = library().find(name);
  return it == library().end() ? nullptr : it->second;
}

// emplace leaves an existing entry alone, so a second material of the same name is not stored and
// the caller gets the earlier one back.
std::shared_ptr<Material> MaterialLibrary::Add(std::shared_ptr<Material> material) {
  auto [it, added] = library().emplace(material->Name(), material);
  return it->second;
}

// Drops only the library's references; a material held elsewhere lives on, but Find no longer
// returns it.
void MaterialLibrary::Clear() {
  library().clear();
}

}  // namespace engine
