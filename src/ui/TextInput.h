#pragma once
// A text input: a text element that takes the keyboard once a touch has given it the focus.
// Typed text is appended (up to maxLength characters, 0 for no limit); the key "Backspace"
// removes the last character and "Return" submits. Keys reach the focus as key-down events
// as well, which bubble.

#include <functional>
#include <string_view>
#include <vector>

#include "ui/Element.h"

namespace ui {

class TextInput : public Element {
 public:
  size_t maxLength = 0;
  std::vector<std::function<void()>> onChanged;
  std::vector<std::function<void()>> onSubmit;

  // Appends UTF-8 text, cutting it at maxLength characters.
  void Type(std::string_view utf8);
  void PressKey(std::string_view name);
  bool Touchable() const override { return true; }

 protected:
  void OnEvent(Event& event) override;
  void Configure(const nlohmann::json& d) override;
};

// The number of characters (code points) of UTF-8 text.
size_t CountCharacters(std::string_view utf8);

}  // namespace ui
