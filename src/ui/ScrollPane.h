#pragma once
// A scroll pane: an element whose children are a content larger than its rectangle, moved by
// dragging. Dragging past an edge moves at half speed when the pane bounces, and the content
// springs back once the finger lifts; without bounce it stops at the edges. Children are
// clipped to the pane when drawn and hit-tested.

#include "ui/Element.h"

namespace ui {

class ScrollPane : public Element {
 public:
  bool bounce = true;

  float ScrollX() const { return scrollX_; }
  float ScrollY() const { return scrollY_; }
  // Clamped to the content.
  void SetScroll(float x, float y);
  // The size of the content: the extent of the children.
  virtual engine::Vector2 ContentSize() const;
  float MaxScrollX() const;
  float MaxScrollY() const;
  // Scrolls as little as needed for a descendant to be wholly in view (its top left corner
  // when it is larger than the pane).
  void ScrollToView(const Element& descendant);
  // Scrolls so that the far edge of a descendant (its top when vertical, as the pane's y
  // runs down; its right edge otherwise) sits `offset` from the pane's centre (up, or right),
  // as far as the content allows: the placement the host's focus-item utilities give.
  void FocusItem(const Element& descendant, float offset, bool vertical);
  bool Dragging() const { return dragging_; }

  engine::Vector2 ChildOffset() const override { return {-scrollX_, -scrollY_}; }
  bool Touchable() const override { return true; }
  void Advance(float deltaTime) override;

 protected:
  void OnEvent(Event& event) override;
  void Configure(const nlohmann::json& d) override;
  // After every change of the scroll position.
  virtual void OnScrolled() {}

 private:
  void Place(float x, float y);

  float scrollX_ = 0, scrollY_ = 0;
  bool dragging_ = false;
  float pressX_ = 0, pressY_ = 0, startScrollX_ = 0, startScrollY_ = 0;
};

}  // namespace ui
