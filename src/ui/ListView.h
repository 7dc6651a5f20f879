#pragma once
// A list: a vertical scroll pane of items of one height, each made from an item template (a
// package component "Package/Component", or an inline element description) and filled by the
// item renderer with its index. A virtual list makes only the items that overlap the view and
// drops those scrolled out; a plain list makes all of them, so it may have at most
// kMaxPlainItems (and a virtual one makes at most that many at once).

#include <functional>
#include <map>
#include <memory>

#include <nlohmann/json.hpp>

#include "ui/ScrollPane.h"

namespace ui {

class ListView : public ScrollPane {
 public:
  static constexpr int kMaxPlainItems = 1000;

  float itemHeight = 40;
  float spacing = 0;
  bool isVirtual = false;
  // Called for every item made, with its index.
  std::function<void(int index, Element& item)> itemRenderer;

  int NumItems() const { return numItems_; }
  // Remakes the items. Throws std::invalid_argument for a count below 0, or above
  // kMaxPlainItems in a list that is not virtual.
  void SetNumItems(int count);
  // The made item of an index, or nullptr.
  Element* ItemAt(int index) const;
  // The index of a made item, or -1.
  int IndexOf(const Element& item) const;
  // Scrolls as little as needed for the item to be wholly in view.
  void ScrollToItem(int index);
  engine::Vector2 ContentSize() const override;

 protected:
  void Configure(const nlohmann::json& d) override;
  void OnScrolled() override { Refresh(); }

 private:
  void Refresh();
  void CheckCount(int64_t count) const;
  std::shared_ptr<Element> MakeItem() const;

  int numItems_ = 0;
  nlohmann::json itemTemplate_;
  std::map<int, std::shared_ptr<Element>> items_;
};

}  // namespace ui
