#pragma once
// A button of the scene's UI with a sprite for each of its states beyond the normal one (the
// normal look is the sprite of the image on the same object).

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/SpriteAtlas.h"

namespace ui {

struct SpriteState {
  std::shared_ptr<engine::Sprite> highlightedSprite;
  std::shared_ptr<engine::Sprite> pressedSprite;
  std::shared_ptr<engine::Sprite> selectedSprite;
  std::shared_ptr<engine::Sprite> disabledSprite;
};

class SpriteButton : public engine::Component {
 public:
  SpriteState spriteState;
  bool interactable = true;

  // Fields: "interactable".
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"interactable"}; }
  std::shared_ptr<engine::Component> Clone() const override;
};

}  // namespace ui
