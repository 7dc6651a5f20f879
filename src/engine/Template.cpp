// Scene-object templates: parsing and release.

#include "engine/Template.h"

#include <stdexcept>

#include "engine/GameFile.h"
#include "engine/Scene.h"

namespace engine {

Template::Template(std::string name, nlohmann::json description)
    : Asset(std::move(name), kType), description_(std::move(description)) {
  // The parameter has been moved from, so the member is checked. The order matters: the name is
  // looked up only once the value is known to be an object that has one.
  if (!description_.is_object() || !description_.contains("name") || !description_["name"].is_string())
    throw std::invalid_argument("a template must be an object description with a \"name\"");
  objectName_ = description_["name"].get<std::string>();
}

std::shared_ptr<Template> Template::Parse(std::string name, std::string_view bytes) {
  nlohmann::json description = GameFile::Parse(bytes, name);
  // Nothing here branches on the schema's findings; the constructor decides what is refused.
  GameFile::Warn(name, Scenes::ObjectSchema().Check(description));
  try {
    return std::make_shared<Template>(std::move(name), std::move(description));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
}

void Template::ReleaseData() {
  // Swapping with a temporary frees the whole tree here and leaves a null value.
  nlohmann::json().swap(description_);
}

}  // namespace engine
