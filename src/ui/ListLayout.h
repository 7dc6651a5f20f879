#pragma once
// A list layout of the scene's UI: when refreshed it lines up the rectangles of its object's
// active children one after another, from the top down (vertical) or from the left (horizontal),
// with `spacing` between them, and makes its own rectangle (if any) as long as the list.

#include <string>
#include <vector>

#include "engine/Component.h"

namespace ui {

class ListLayout : public engine::Component {
 public:
  enum class Axis { Vertical, Horizontal };

  Axis axis = Axis::Vertical;
  float spacing = 0;

  void Refresh();
  // Refreshes every enabled list layout of the loaded scenes' active objects, inner ones first
  // so that an outer list sees the final lengths of the lists inside it.
  static void RefreshAll();

  // Fields: "axis" ("vertical" or "horizontal"), "spacing".
  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() { return {"axis", "spacing"}; }
  std::shared_ptr<engine::Component> Clone() const override;
};

}  // namespace ui
