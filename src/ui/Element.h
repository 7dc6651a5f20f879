#pragma once
// The UI toolkit's elements: a tree of named elements with a rectangle, made from the
// component descriptions of a UI package. Kinds: panel (holds children), text, image, slider
// (a value between min and max) and button.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace ui {

class Element {
 public:
  virtual ~Element() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  float x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  std::string text;

  Element* Parent() const { return parent_; }
  void AddChild(std::shared_ptr<Element> child);
  const std::vector<std::shared_ptr<Element>>& Children() const { return children_; }
  // The direct child with this name, or nullptr.
  Element* GetChild(std::string_view name) const;
  // A descendant by "/"-separated names, or nullptr.
  Element* FindPath(std::string_view path);
  // The deepest visible element under a point given in this element's coordinates, or nullptr.
  Element* HitTest(float px, float py);
  // Every visible element under the point (in the parent's space), topmost first.
  void HitTestAll(float px, float py, std::vector<Element*>& hits);
  virtual bool Touchable() const { return false; }

  // Makes an element tree from a component description (see Package.h).
  static std::shared_ptr<Element> FromDescription(const nlohmann::json& description);

 private:
  std::string name_;
  Element* parent_ = nullptr;
  std::vector<std::shared_ptr<Element>> children_;
};

class Slider : public Element {
 public:
  double min = 0, max = 100;
  double Value() const { return value_; }
  // Clamped to [min, max].
  void SetValue(double value);
  bool Touchable() const override { return true; }

 private:
  double value_ = 0;
};

class Button : public Element {
 public:
  enum class Mode { Common, Check, Radio };

  Mode mode = Mode::Common;
  bool selected = false;
  std::string sound;  // the click sound's resource name, empty for none
  std::vector<std::function<void()>> onClick;
  std::vector<std::function<void()>> onChanged;  // check and radio buttons

  // Every click first plays the click sound, then calls the click hook, then does the
  // button's own handling: the state change of check and radio buttons with their change
  // event, then the click listeners.
  void Click();
  bool Touchable() const override { return true; }

  // Called on every click of every button, before its own handling (the host's script hook).
  static inline std::function<void()> clickHook;
  // Plays a click sound by name (set by the audio side; nothing plays without it).
  static inline std::function<void(const std::string&)> soundPlayer;
};

}  // namespace ui
