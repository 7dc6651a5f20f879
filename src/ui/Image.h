#pragma once
// An image of the scene's UI: a component that shows a sprite. A scene file or template may
// name the sprite by its atlas, {"atlas": "ui_common_sa", "sprite": "btn_normal"}; the image
// looks it up when it wakes, through the late atlas request when that atlas is not loaded.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/SpriteAtlas.h"

namespace ui {

class Image : public engine::Component {
 public:
  std::shared_ptr<engine::Sprite> sprite;

  const std::string& AtlasName() const { return atlasName_; }
  const std::string& SpriteName() const { return spriteName_; }

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"atlas", "sprite"}; }
  std::shared_ptr<engine::Component> Clone() const override;

 protected:
  void OnWake() override;

 private:
  std::string atlasName_;
  std::string spriteName_;
};

}  // namespace ui
