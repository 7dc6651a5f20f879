#pragma once
// Pointer input as the frame sees it: touches (several fingers with ids and phases), mouse
// button 0 and its position, and the "Mouse ScrollWheel" axis. As on a touch device, the
// first finger down while no other is down also drives mouse button 0 and the mouse
// position until it lifts. A single pointer (Press, Move, Release) is finger 0. Keys are
// named in lower case ("escape", "f12", "p", "return", "left shift"); text typed this frame
// is kept as UTF-8 for text fields. Headless runs feed input from an input timeline at the
// start of a frame, a window from its events.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vector2 position;
  Vector2 deltaPosition;
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Touches down this frame or lifted this frame, in the order their fingers went down.
  static int TouchCount();
  static Touch GetTouch(int index);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 MousePosition();
  static float ScrollDelta();
  // "Mouse ScrollWheel" is this frame's scroll; any other axis is 0.
  static float GetAxis(std::string_view name);
  static bool GetKey(std::string_view name);
  static bool GetKeyDown(std::string_view name);
  static bool GetKeyUp(std::string_view name);
  static const std::string& TypedText();

  // Feeding: BeginFrame ends the previous frame's edges and forgets lifted fingers; the
  // rest describe this frame. A finger that is down already is moved by TouchDown; moving
  // or lifting a finger that is not down does nothing.
  static void BeginFrame();
  static void TouchDown(int finger, Vector2 position);
  static void TouchMove(int finger, Vector2 position);
  static void TouchUp(int finger, Vector2 position);
  static void Press(Vector2 position) { TouchDown(0, position); }
  static void Move(Vector2 position) { TouchMove(0, position); }
  static void Release(Vector2 position) { TouchUp(0, position); }
  static void Scroll(float delta);
  // A mouse that moves without a button down: moves the mouse position only, and only while
  // no finger drives it.
  static void Hover(Vector2 position);
  // Key names in any case; they are kept, and asked for, in lower case.
  static void KeyDown(std::string_view name);
  static void KeyUp(std::string_view name);
  static void TypeText(std::string_view utf8);
  static void Reset();

  // The keys pressed this frame, in order (text fields replay them); BeginFrame forgets them.
  static const std::vector<std::string>& KeysDown();
  // A key pressed and released within the frame (an input timeline's `key NAME`; any case).
  static void PressKey(std::string_view name);
};

}  // namespace engine
