/*
 * Checks a controller's page names, tracks the selected one and sets the visibility of the
 * elements that name the controller. Both setters end in SetSelectedIndex, which updates the
 * index, then the elements, then calls the handlers, so a handler sees the new page already in
 * place.
 */
#include "ui/PageController.h"

#include <algorithm>
#include <stdexcept>

#include "ui/Element.h"

namespace ui {

PageController::PageController(Element& owner, std::string name, std::vector<std::string> pages)
    : owner_(owner), name_(std::move(name)), pages_(std::move(pages)) {
  if (pages_.empty()) throw std::runtime_error("page controller '" + name_ + "' has no pages");
  // Searches only the pages before the current one, so for a, b, a the third entry finds the first
  // and throws.
  for (auto it = pages_.begin(); it != pages_.end(); ++it)
    if (std::find(pages_.begin(), it, *it) != it)
      throw std::runtime_error("page controller '" + name_ + "' names page '" + *it + "' twice");
}

void PageController::SetSelectedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size()))
    throw std::out_of_range("page controller '" + name_ + "' has no page " + std::to_string(index) +
                            " (it has " + std::to_string(pages_.size()) + ")");
  if (index == selected_) return;
  selected_ = index;
  Apply();
  // A copy is walked so that a handler may add or remove handlers.
  for (auto& handler : std::vector(onChanged)) handler();
}

void PageController::SetSelectedPage(const std::string& page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end())
    throw std::out_of_range("page controller '" + name_ + "' has no page '" + page + "'");
  SetSelectedIndex(static_cast<int>(it - pages_.begin()));
}

namespace {

void ApplyTo(const Element& element, const std::string& name, const std::string& page) {
  for (const auto& child : element.Children()) {
    // Elements without an entry for this controller keep their visibility, but their children are
    // still searched.
    if (auto shown = child->showOn.find(name); shown != child->showOn.end())
      child->visible = std::find(shown->second.begin(), shown->second.end(), page) != shown->second.end();
    ApplyTo(*child, name, page);
  }
}

}  // namespace

void PageController::Apply() const {
  ApplyTo(owner_, name_, SelectedPage());
}

}  // namespace ui
