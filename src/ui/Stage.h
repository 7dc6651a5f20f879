#pragma once
// The stage: turns the pointer and the keyboard into UI events. A press goes to the deepest
// touchable element under it in the topmost shown window that has one (a modal window hides
// the windows below it); moves and the release go to the pressed element, and a release
// over it, within 10 UI units of the press, clicks it. Roll over and roll out follow the
// pointer. Typed text goes to the focused text input, keys to the focus (else to the topmost
// window). Once a frame Update also advances the UI timers, the transitions and the scroll
// panes of the shown windows.

#include <string>

#include "engine/Math.h"
#include "ui/Element.h"

namespace ui {

class Stage {
 public:
  // Reads this frame's pointer (mouse button 0 and position), typed text and keys from Input.
  static void Update(float deltaTime);

  // Pointer positions in UI units, origin top left.
  static void PointerDown(float x, float y);
  static void PointerMove(float x, float y);
  static void PointerUp(float x, float y);
  static void KeyDown(const std::string& name);
  static void TypeText(const std::string& text);

  struct Hit {
    Element* element = nullptr;  // the deepest touchable element, or nullptr
    bool overUi = false;         // over such an element or a modal window
  };
  static Hit HitTest(float x, float y);
  static engine::Vector2 ScreenToUi(engine::Vector2 screen);

  static Element* Focus();
  static void SetFocus(Element* element);
  static Element* Hovered();
  static void Reset();
};

}  // namespace ui
