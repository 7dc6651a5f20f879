// UI rectangles: anchored position and settings.

#include "ui/RectBox.h"

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"

namespace ui {

engine::Vector2 RectBox::AnchoredPosition() const {
  engine::Vector3 p = transform().LocalPosition();
  return {p.x, p.y};
}

void RectBox::SetAnchoredPosition(engine::Vector2 position) {
  // The depth is read back and kept, since an anchored position covers only x and y.
  engine::Vector3 p = transform().LocalPosition();
  transform().SetLocalPosition({position.x, position.y, p.z});
}

void RectBox::Configure(const nlohmann::json& fields) {
  size = {fields.value("width", 0.0f), fields.value("height", 0.0f)};
}

std::shared_ptr<engine::Component> RectBox::Clone() const {
  // Only the size is copied: the position lives in the transform, not in this component.
  auto copy = std::make_shared<RectBox>();
  copy->size = size;
  return copy;
}

}  // namespace ui
