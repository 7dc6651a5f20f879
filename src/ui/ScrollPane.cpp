/*
 * Keeps a scroll offset that shifts the children, and changes it through Place, which calls
 * OnScrolled only when the offset differs. SetScroll, and through it FocusItem and ScrollToView,
 * clamps to the content; dragging and the spring back in Advance call Place directly, so the
 * offset can lie outside the range for a while. A touch records where it began, and Advance leaves
 * the offset alone until that touch ends.
 */
#include "ui/ScrollPane.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

namespace ui {

void ScrollPane::Configure(const nlohmann::json& d) {
  bounce = d.value("bounce", true);
}

// Measured from the origin: children ending at y 50 and 120 give a height of 120, and no children
// give zero.
engine::Vector2 ScrollPane::ContentSize() const {
  engine::Vector2 size{0, 0};
  for (const auto& child : Children()) {
    size.x = std::max(size.x, child->x + child->width);
    size.y = std::max(size.y, child->y + child->height);
  }
  return size;
}

float ScrollPane::MaxScrollX() const {
  return std::max(0.0f, ContentSize().x - width);
}
float ScrollPane::MaxScrollY() const {
  return std::max(0.0f, ContentSize().y - height);
}

void ScrollPane::Place(float x, float y) {
  // Advance comes here every frame the pane is not dragged, so without this test a ListView would
  // refresh its items each time.
  if (x == scrollX_ && y == scrollY_) return;
  scrollX_ = x;
  scrollY_ = y;
  OnScrolled();
}

void ScrollPane::SetScroll(float x, float y) {
  Place(std::clamp(x, 0.0f, MaxScrollX()), std::clamp(y, 0.0f, MaxScrollY()));
}

namespace {
// A descendant's corner in the content's coordinates.
engine::Vector2 InContent(const Element& descendant, const Element& pane) {
  engine::Vector2 corner{descendant.x, descendant.y};
  // Stops before adding the pane's own offset, so the result does not depend on its current
  // scroll.
  for (const Element* p = descendant.Parent(); p && p != &pane; p = p->Parent()) {
    engine::Vector2 offset = p->ChildOffset();
    corner.x += p->x + offset.x;
    corner.y += p->y + offset.y;
  }
  return corner;
}
}  // namespace

// In a pane 200 high with offset 30, an item at y 400 gives a scroll of 400 - (100 - 30) = 330,
// which puts its top at 70, 30 above the centre.
void ScrollPane::FocusItem(const Element& descendant, float offset, bool vertical) {
  engine::Vector2 corner = InContent(descendant, *this);
  if (vertical)
    SetScroll(scrollX_, corner.y - (height / 2 - offset));
  else
    SetScroll(corner.x + descendant.width - (width / 2 + offset), scrollY_);
}

void ScrollPane::ScrollToView(const Element& descendant) {
  auto [cx, cy] = InContent(descendant, *this);
  // With scroll 50 and view 100, an item from 20 to 60 gives 20, one from 140 to 170 gives 70, and
  // one from 60 to 90 leaves 50.
  auto axis = [](float scroll, float start, float length, float view) {
    if (start < scroll || length > view) return start;
    if (start + length > scroll + view) return start + length - view;
    return scroll;
  };
  SetScroll(axis(scrollX_, cx, descendant.width, width), axis(scrollY_, cy, descendant.height, height));
}

void ScrollPane::OnEvent(Event& event) {
  // Handled before ToLocal, so a drag ends even when the point has no local position.
  if (event.type == EventType::TouchEnd) {
    dragging_ = false;
    return;
  }
  // Drags are measured in the pane's own units, so that a scaled or turned pane follows the
  // finger.
  auto local = ToLocal({event.x, event.y});
  if (!local) return;
  if (event.type == EventType::TouchBegin) {
    dragging_ = true;
    pressX_ = local->x;
    pressY_ = local->y;
    startScrollX_ = scrollX_;
    startScrollY_ = scrollY_;
  } else if (event.type == EventType::TouchMove && dragging_) {
    // With max 300, a wanted 340 becomes 320 and -40 becomes -20. As wanted is counted from the
    // scroll at the press, the halving does not build up from move to move.
    auto axis = [this](float wanted, float max) {
      if (!bounce) return std::clamp(wanted, 0.0f, max);
      if (wanted < 0) return wanted / 2;
      if (wanted > max) return max + (wanted - max) / 2;
      return wanted;
    };
    Place(axis(startScrollX_ + pressX_ - local->x, MaxScrollX()),
          axis(startScrollY_ + pressY_ - local->y, MaxScrollY()));
  }
}

void ScrollPane::Advance(float deltaTime) {
  Element::Advance(deltaTime);
  if (dragging_) return;
  // Springs back, halving the overshoot every 50 ms; the last half pixel snaps.
  auto axis = [deltaTime](float scroll, float max) {
    // Within range limit equals scroll and nothing moves. An overshoot of 40 falls to 10 after 100
    // ms, whether in one step or two.
    float limit = std::clamp(scroll, 0.0f, max);
    float overshoot = (scroll - limit) * std::pow(0.5f, deltaTime / 0.05f);
    return std::abs(overshoot) < 0.5f ? limit : limit + overshoot;
  };
  Place(axis(scrollX_, MaxScrollX()), axis(scrollY_, MaxScrollY()));
}

}  // namespace ui
