// List layouts: lining up child rectangles.

#include "ui/ListLayout.h"

#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "ui/RectBox.h"

namespace ui {

void ListLayout::Refresh() {
  std::vector<RectBox*> items;
  // Inactive children and those without a RectBox take up neither length nor spacing.
  for (const auto& child : transform().Children())
    if (child->ActiveSelf())
      if (auto* box = child->GetComponent<RectBox>()) items.push_back(box);
  const bool vertical = axis == Axis::Vertical;
  float total = 0;
  for (size_t i = 0; i < items.size(); ++i)
    total += (vertical ? items[i]->size.y : items[i]->size.x) + (i ? spacing : 0);
  if (auto* own = Object().GetComponent<RectBox>()) (vertical ? own->size.y : own->size.x) = total;
  float offset = 0;
  // Positions count from the middle of the list, with y running up. Heights 30 and 50 with spacing
  // 10 make a total of 90: the first centre is at 15 from the top, so y is 45 - 15 = 30, and the
  // second at 65, so y is -20. The other axis is set to 0.
  for (RectBox* item : items) {
    float length = vertical ? item->size.y : item->size.x;
    float centre = offset + length / 2;
    item->SetAnchoredPosition(vertical ? engine::Vector2{0, total / 2 - centre}
                                       : engine::Vector2{centre - total / 2, 0});
    offset += length + spacing;
  }
}

void ListLayout::RefreshAll() {
  // Layouts are gathered first because the walk meets outer ones before inner ones, while an outer
  // total needs the inner sizes already set by their own Refresh.
  std::vector<ListLayout*> layouts;
  engine::World::Get().ForEachObject([&](engine::SceneObject& o) {
    if (!o.ActiveInHierarchy() || o.IsDestroyed()) return;
    for (const auto& c : o.Components())
      if (auto* layout = dynamic_cast<ListLayout*>(c.get());
          layout && layout->Enabled() && !layout->IsDestroyed())
        layouts.push_back(layout);
  });
  // The walk visits parents before children.
  for (auto it = layouts.rbegin(); it != layouts.rend(); ++it) (*it)->Refresh();
}

void ListLayout::Configure(const nlohmann::json& fields) {
  // A missing axis means vertical; an unknown one throws before `spacing` is read.
  std::string name = fields.value("axis", std::string("vertical"));
  if (name == "vertical")
    axis = Axis::Vertical;
  else if (name == "horizontal")
    axis = Axis::Horizontal;
  else
    throw std::runtime_error("unknown list axis '" + name + "'");
  spacing = fields.value("spacing", 0.0f);
}

std::shared_ptr<engine::Component> ListLayout::Clone() const {
  auto copy = std::make_shared<ListLayout>();
  copy->axis = axis;
  copy->spacing = spacing;
  return copy;
}

}  // namespace ui
