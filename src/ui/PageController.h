#pragma once
// A page controller: a named set of pages on an element, one of them selected. Elements under
// the controller's element that name it in their "showOn" are visible only on the pages they
// list; a button with a related page ("page": "controller/page") selects that page when
// clicked (see README.md beside this file).

#include <functional>
#include <string>
#include <vector>

namespace ui {

class Element;

class PageController {
 public:
  // Throws std::runtime_error for no pages or a page named twice. The first page is selected.
  PageController(Element& owner, std::string name, std::vector<std::string> pages);

  const std::string& Name() const { return name_; }
  const std::vector<std::string>& Pages() const { return pages_; }
  int SelectedIndex() const { return selected_; }
  const std::string& SelectedPage() const { return pages_[static_cast<size_t>(selected_)]; }
  // Both throw std::out_of_range for a page the controller does not have. Selecting another
  // page shows and hides the elements that name the controller, then calls onChanged.
  void SetSelectedIndex(int index);
  void SetSelectedPage(const std::string& page);
  // Shows and hides the elements under the owner that name this controller.
  void Apply() const;

  std::vector<std::function<void()>> onChanged;

 private:
  Element& owner_;
  std::string name_;
  std::vector<std::string> pages_;
  int selected_ = 0;
};

}  // namespace ui
