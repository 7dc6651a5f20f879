#pragma once
// Scene-object templates: the description of an object tree with its components and their
// field values, in the shape of one object of a scene file (see Scene.h). A bundle stores a
// template as that JSON object. Copies are made with engine::Instantiate.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Asset.h"

namespace engine {

class Template : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Template;

  // Throws std::invalid_argument when the description is not an object with a "name".
  Template(std::string name, nlohmann::json description);
  // Throws std::runtime_error when the bytes are not such a description.
  static std::shared_ptr<Template> Parse(std::string name, std::string_view bytes);

  // Empty once the template is destroyed.
  const nlohmann::json& Description() const { return description_; }
  // The name of the tree's root object; kept when the template is destroyed, so that
  // messages can still name it.
  const std::string& ObjectName() const { return objectName_; }

 protected:
  void ReleaseData() override;

 private:
  nlohmann::json description_;
  std::string objectName_;
};

}  // namespace engine
