// Sprite buttons: settings and copies.

#include "ui/SpriteButton.h"

#include <nlohmann/json.hpp>

namespace ui {

void SpriteButton::Configure(const nlohmann::json& fields) {
  // A missing field sets the button interactable; the sprites are not read here.
  interactable = fields.value("interactable", true);
}

std::shared_ptr<engine::Component> SpriteButton::Clone() const {
  auto copy = std::make_shared<SpriteButton>();
  // Copies shared pointers, so both buttons use the same sprites.
  copy->spriteState = spriteState;
  copy->interactable = interactable;
  return copy;
}

}  // namespace ui
