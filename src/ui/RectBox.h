#pragma once
// A rectangle of the scene's UI: a size centred on its object. Anchors and pivot sit at the
// centres of the parent and of the rectangle, so the anchored position is the object's local
// x and y.

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace ui {

class RectBox : public engine::Component {
 public:
  engine::Vector2 size;  // width, height

  engine::Vector2 AnchoredPosition() const;
  void SetAnchoredPosition(engine::Vector2 position);

  // Fields: "width", "height".
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"width", "height"}; }
  std::shared_ptr<engine::Component> Clone() const override;
};

}  // namespace ui
