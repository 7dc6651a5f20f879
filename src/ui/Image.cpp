// Images: sprite lookup by atlas when they wake.

#include "ui/Image.h"

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"
#include "engine/SpriteAtlases.h"

namespace ui {

void Image::Configure(const nlohmann::json& fields) {
  atlasName_ = fields.value("atlas", std::string());
  spriteName_ = fields.value("sprite", std::string());
}

// The clone shares the sprite already found, so it needs no lookup of its own when it wakes.
std::shared_ptr<engine::Component> Image::Clone() const {
  auto copy = std::make_shared<Image>();
  copy->sprite = sprite;
  copy->atlasName_ = atlasName_;
  copy->spriteName_ = spriteName_;
  return copy;
}

void Image::OnWake() {
  // A sprite that is already set wins over the names.
  if (sprite || atlasName_.empty()) return;
  // Held weakly because the atlas may arrive after the image is gone. A null atlas leaves the
  // sprite unset.
  std::weak_ptr<Image> self = std::static_pointer_cast<Image>(Object().ComponentPtr(this));
  engine::SpriteAtlases::Request(atlasName_,
                                 [self, name = spriteName_](std::shared_ptr<engine::SpriteAtlas> atlas) {
                                   if (auto image = self.lock(); image && atlas)
                                     image->sprite = atlas->GetSprite(name);
                                 });
}

}  // namespace ui
