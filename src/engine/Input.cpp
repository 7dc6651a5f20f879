#include "engine/Input.h"

namespace engine {
namespace {

struct State {
  bool held = false;
  bool down = false;
  bool up = false;
  bool moved = false;
  Vector2 position;
  Vector2 delta;
  float scroll = 0;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

int Input::TouchCount() {
  const State& s = state();
  return s.held || s.up ? 1 : 0;
}

Touch Input::GetTouch(int index) {
  const State& s = state();
  Touch touch;
  if (index != 0 || TouchCount() == 0) return touch;
  touch.position = s.position;
  touch.deltaPosition = s.delta;
  touch.phase = s.down ? TouchPhase::Began
                       : s.up ? TouchPhase::Ended : s.moved ? TouchPhase::Moved : TouchPhase::Stationary;
  return touch;
}

bool Input::GetMouseButton(int button) { return button == 0 && state().held; }
bool Input::GetMouseButtonDown(int button) { return button == 0 && state().down; }
bool Input::GetMouseButtonUp(int button) { return button == 0 && state().up; }
Vector3 Input::MousePosition() { return {state().position.x, state().position.y, 0}; }
float Input::ScrollDelta() { return state().scroll; }

void Input::BeginFrame() {
  State& s = state();
  s.down = s.up = s.moved = false;
  s.delta = {};
  s.scroll = 0;
}

void Input::Press(Vector2 position) {
  State& s = state();
  s.held = s.down = true;
  s.delta = {};
  s.position = position;
}

// Several moves in one frame add up: the delta is the way since the last frame.
void Input::Move(Vector2 position) {
  State& s = state();
  s.delta = s.delta + (position - s.position);
  s.position = position;
  s.moved = true;
}

void Input::Release(Vector2 position) {
  State& s = state();
  s.delta = s.delta + (position - s.position);
  s.position = position;
  s.held = false;
  s.up = true;
}

void Input::Scroll(float delta) { state().scroll += delta; }
void Input::Reset() { state() = State{}; }

}  // namespace engine
