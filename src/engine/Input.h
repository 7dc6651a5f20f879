#pragma once
// Pointer input as the frame sees it: one pointer that is both touch 0 and mouse button 0,
// and the scroll axis. Headless runs feed it from an input timeline at the start of a frame.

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
  static int TouchCount();
  static Touch GetTouch(int index);
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector3 MousePosition();
  static float ScrollDelta();

  // Feeding: BeginFrame ends the previous frame's edges; the rest describe this frame.
  static void BeginFrame();
  static void Press(Vector2 position);
  static void Move(Vector2 position);
  static void Release(Vector2 position);
  static void Scroll(float delta);
  static void Reset();
};

}  // namespace engine
