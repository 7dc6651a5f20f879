/*
 * Keeps the children of a scroll pane in step with a range of item indexes. Configure, SetNumItems
 * and scrolling lead to Refresh, which works out the range, drops the made items outside it and
 * makes the missing ones from the template. items_ maps indexes to the same elements that are
 * added as children, so the two must change together.
 */
#include "ui/ListView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ui/Package.h"

namespace ui {

void ListView::Configure(const nlohmann::json& d) {
  ScrollPane::Configure(d);
  itemHeight = d.value("itemHeight", 40.0f);
  // Written as a negation so that NaN is refused too.
  if (!(itemHeight > 0))
    throw std::runtime_error("list '" + d.value("name", std::string()) + "' needs an itemHeight above 0");
  spacing = d.value("spacing", 0.0f);
  // Must be read before numItems, because CheckCount chooses its limit by it.
  isVirtual = d.value("virtual", false);
  itemTemplate_ = d.value("item", nlohmann::json());
  if (!itemTemplate_.is_string() && !itemTemplate_.is_object())
    throw std::runtime_error("list '" + d.value("name", std::string()) +
                             "' needs an item: \"Package/Component\" or an element description");
  auto count = d.find("numItems");
  if (count != d.end() && !count->is_number_integer())
    throw std::runtime_error("list '" + d.value("name", std::string()) + "' needs a whole numItems");
  if (count != d.end()) {
    try {
      // Checked as 64 bits before the cast to int, so a count of 3000000000 is refused and not cut
      // short. The error is rethrown as the runtime_error that the other faults of a description
      // give.
      CheckCount(count->get<int64_t>());
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(e.what());
    }
    numItems_ = count->get<int>();
  }
  Refresh();
}

std::shared_ptr<Element> ListView::MakeItem() const {
  if (itemTemplate_.is_object()) return Element::FromDescription(itemTemplate_);
  const std::string& path = itemTemplate_.get_ref<const std::string&>();
  size_t slash = path.find('/');
  if (slash == std::string::npos)
    throw std::runtime_error("list item '" + path + "' is not Package/Component");
  return Packages::CreateObject(path.substr(0, slash), path.substr(slash + 1));
}

void ListView::CheckCount(int64_t count) const {
  if (count < 0)
    throw std::invalid_argument("list '" + Name() + "' cannot have fewer than 0 items (" +
                                std::to_string(count) + ")");
  if (count > (isVirtual ? std::numeric_limits<int>::max() : kMaxPlainItems))
    throw std::invalid_argument(
        "list '" + Name() + "' cannot have " + std::to_string(count) + " items: " +
        (isVirtual ? "the most is " + std::to_string(std::numeric_limits<int>::max())
                   : "a list that is not virtual has at most " + std::to_string(kMaxPlainItems)));
}

void ListView::SetNumItems(int count) {
  CheckCount(count);
  // Drops items that would stay in range too, so the renderer runs again for every index made
  // afterwards.
  for (auto& [index, item] : items_) RemoveChild(item.get());
  items_.clear();
  numItems_ = count;
  // The position is set again after numItems_ changes because ContentSize depends on the count.
  SetScroll(ScrollX(), ScrollY());
  Refresh();
}

engine::Vector2 ListView::ContentSize() const {
  // No spacing follows the last item: 3 items of 40 with spacing 5 take 3 * 45 - 5 = 130.
  float length = numItems_ > 0 ? numItems_ * (itemHeight + spacing) - spacing : 0;
  return {width, length};
}

void ListView::Refresh() {
  // Until Configure has stored a template there is nothing to make items from.
  if (itemTemplate_.is_null()) return;
  int first = 0, last = numItems_ - 1;
  if (isVirtual) {
    const double pitch = static_cast<double>(itemHeight) + spacing;
    // Item i spans [i * pitch, i * pitch + itemHeight). A tiny (or, with a negative spacing,
    // no) pitch gives huge or undefined quotients: kept to -1..numItems_ before the cast.
    auto index = [this](double i) { return i > -1 ? static_cast<int>(std::min(i, double(numItems_))) : -1; };
    // With items of 40, no spacing, a view 200 high and scroll 100, first is floor(60 / 40) + 1 =
    // 2 and last is ceil(300 / 40) - 1 = 7: the items spanning 80..120 and 280..320, both partly
    // in view.
    first = std::max(0, index(std::floor((ScrollY() - itemHeight) / pitch)) + 1);
    last = std::min(
        {numItems_ - 1, index(std::ceil((ScrollY() + height) / pitch)) - 1, first + kMaxPlainItems - 1});
  }
  for (auto it = items_.begin(); it != items_.end();)
    if (it->first < first || it->first > last) {
      // The map still holds the item here, so the pointer stays good until the erase on the next
      // step.
      RemoveChild(it->second.get());
      it = items_.erase(it);
    } else {
      ++it;
    }
  for (int i = first; i <= last; ++i) {
    // An item already made is kept as it is, and the renderer is not called for it again.
    if (items_.contains(i)) continue;
    auto item = MakeItem();
    item->x = 0;
    item->y = i * (itemHeight + spacing);
    item->width = width;
    item->height = itemHeight;
    AddChild(item);
    // Stored before the renderer runs, so ItemAt and IndexOf already find the item from inside it.
    items_[i] = item;
    if (itemRenderer) itemRenderer(i, *item);
  }
}

Element* ListView::ItemAt(int index) const {
  auto it = items_.find(index);
  return it == items_.end() ? nullptr : it->second.get();
}

int ListView::IndexOf(const Element& item) const {
  for (const auto& [index, made] : items_)
    if (made.get() == &item) return index;
  return -1;
}

void ListView::ScrollToItem(int index) {
  if (index < 0 || index >= numItems_)
    throw std::out_of_range("list '" + Name() + "' has no item " + std::to_string(index));
  // An item wholly in view leaves the scroll alone. In a view 200 high at scroll 0, item 7 of
  // height 40 without spacing ends at 320, so the scroll becomes 120.
  float top = index * (itemHeight + spacing);
  float scroll = ScrollY();
  if (top < scroll)
    scroll = top;
  else if (top + itemHeight > scroll + height)
    scroll = top + itemHeight - height;
  SetScroll(ScrollX(), scroll);
}

}  // namespace ui
