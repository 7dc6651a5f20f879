#include "ui/Element.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace ui {

void Element::AddChild(std::shared_ptr<Element> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
}

Element* Element::GetChild(std::string_view name) const {
  for (const auto& child : children_)
    if (child->name_ == name) return child.get();
  return nullptr;
}

Element* Element::FindPath(std::string_view path) {
  Element* current = this;
  while (current && !path.empty()) {
    size_t slash = path.find('/');
    current = current->GetChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return current;
}

Element* Element::HitTest(float px, float py) {
  if (!visible || px < x || py < y || px >= x + width || py >= y + height) return nullptr;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (Element* hit = (*it)->HitTest(px - x, py - y)) return hit;
  return this;
}

void Element::HitTestAll(float px, float py, std::vector<Element*>& hits) {
  if (!visible || px < x || py < y || px >= x + width || py >= y + height) return;
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) (*it)->HitTestAll(px - x, py - y, hits);
  hits.push_back(this);
}

void Slider::SetValue(double value) { value_ = std::clamp(value, min, max); }

void Button::Click() {
  if (!sound.empty() && soundPlayer) soundPlayer(sound);
  if (clickHook) clickHook();
  if (mode == Mode::Check || (mode == Mode::Radio && !selected)) {
    selected = mode == Mode::Check ? !selected : true;
    for (auto& handler : std::vector(onChanged)) handler();
  }
  for (auto& handler : std::vector(onClick)) handler();
}

std::shared_ptr<Element> Element::FromDescription(const nlohmann::json& d) {
  if (!d.is_object()) throw std::runtime_error("a UI element must be a JSON object");
  std::string type = d.value("type", std::string("panel"));
  std::shared_ptr<Element> element;
  if (type == "slider") {
    auto slider = std::make_shared<Slider>();
    slider->min = d.value("min", 0.0);
    slider->max = d.value("max", 100.0);
    if (!(slider->min <= slider->max))
      throw std::runtime_error("slider '" + d.value("name", std::string()) + "' has min above max");
    slider->SetValue(d.value("value", slider->min));
    element = slider;
  } else if (type == "button") {
    auto button = std::make_shared<Button>();
    std::string mode = d.value("mode", std::string("common"));
    if (mode == "check")
      button->mode = Button::Mode::Check;
    else if (mode == "radio")
      button->mode = Button::Mode::Radio;
    else if (mode != "common")
      throw std::runtime_error("unknown button mode '" + mode + "'");
    button->sound = d.value("sound", std::string());
    element = button;
  } else if (type == "panel" || type == "text" || type == "image") {
    element = std::make_shared<Element>();
  } else {
    throw std::runtime_error("unknown UI element type '" + type + "'");
  }
  element->name_ = d.value("name", std::string());
  element->x = d.value("x", 0.0f);
  element->y = d.value("y", 0.0f);
  element->width = d.value("width", 0.0f);
  element->height = d.value("height", 0.0f);
  element->visible = d.value("visible", true);
  element->text = d.value("text", std::string());
  for (const auto& child : d.value("children", nlohmann::json::array())) element->AddChild(FromDescription(child));
  return element;
}

}  // namespace ui
