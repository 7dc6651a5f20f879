/*
 * Keeps one process-wide picture of touches, mouse, keys and typed text, which feeding calls
 * change and queries only read. BeginFrame has to come before a frame's feeding: it clears the
 * presses, releases, deltas, scroll and text, which then gather until the next BeginFrame. Fingers
 * and keys that are held carry over between frames. Nothing here locks, so feeding and querying
 * belong on one thread.
 */
#include "engine/Input.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace engine {
namespace {

struct Finger {
  int id = 0;
  Vector2 position;
  Vector2 delta;
  bool down = false;  // went down this frame
  bool up = false;    // lifted this frame
  bool moved = false;
};

struct State {
  std::vector<Finger> fingers;
  int mouseFinger = -1;  // the finger driving the mouse, -1 for none
  bool held = false;
  bool down = false;
  bool up = false;
  Vector2 mousePosition;
  float scroll = 0;
  std::set<std::string, std::less<>> keysHeld, keysUp;
  std::vector<std::string> pressed;  // this frame's presses in order
  std::string typed;
};

State& state() {
  static State s;
  return s;
}

// Passes over lifted fingers, which stay listed until BeginFrame, so an id that lifts and goes
// down again within a frame gets a second entry. The pointer goes into the vector and does not
// outlast an insertion or removal.
Finger* FindFinger(int id) {
  auto& fingers = state().fingers;
  auto it =
      std::find_if(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.id == id && !f.up; });
  return it == fingers.end() ? nullptr : &*it;
}

// Keys are named in lower case, whatever case their source gives.
std::string Lowered(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key;
}

}  // namespace

int Input::TouchCount() {
  return static_cast<int>(state().fingers.size());
}

Touch Input::GetTouch(int index) {
  const auto& fingers = state().fingers;
  Touch touch;
  if (index < 0 || index >= static_cast<int>(fingers.size())) return touch;
  const Finger& f = fingers[static_cast<size_t>(index)];
  touch.fingerId = f.id;
  touch.position = f.position;
  touch.deltaPosition = f.delta;
  // The order decides when several flags are set: a finger that went down and moved in this frame
  // is Began with a non-zero delta, and one that also lifted is Ended.
  touch.phase = f.up      ? TouchPhase::Ended
                : f.down  ? TouchPhase::Began
                : f.moved ? TouchPhase::Moved
                          : TouchPhase::Stationary;
  return touch;
}

bool Input::GetMouseButton(int button) {
  return button == 0 && state().held;
}
bool Input::GetMouseButtonDown(int button) {
  return button == 0 && state().down;
}
bool Input::GetMouseButtonUp(int button) {
  return button == 0 && state().up;
}
Vector3 Input::MousePosition() {
  return {state().mousePosition.x, state().mousePosition.y, 0};
}
float Input::ScrollDelta() {
  return state().scroll;
}
float Input::GetAxis(std::string_view name) {
  return name == "Mouse ScrollWheel" ? state().scroll : 0.0f;
}

void Input::BeginFrame() {
  State& s = state();
  // Lifted fingers go only now, so that the frame in which they lifted could still read them as
  // Ended.
  std::erase_if(s.fingers, [](const Finger& f) { return f.up; });
  for (Finger& f : s.fingers) {
    f.down = f.moved = false;
    f.delta = {};
  }
  s.down = s.up = false;
  s.scroll = 0;
  s.keysUp.clear();
  s.pressed.clear();
  s.typed.clear();
}

void Input::TouchDown(int id, Vector2 position) {
  State& s = state();
  if (FindFinger(id)) return TouchMove(id, position);
  s.fingers.push_back({id, position, {}, true, false, false});
  // While a finger drives the mouse, further fingers leave it alone. When the driving finger
  // lifts, those already down do not take over.
  if (s.mouseFinger < 0 && !s.held) {
    s.mouseFinger = id;
    s.held = s.down = true;
    s.mousePosition = position;
  }
}

// Several moves in one frame add up: the delta is the way since the last frame.
void Input::TouchMove(int id, Vector2 position) {
  State& s = state();
  Finger* f = FindFinger(id);
  if (!f) return;
  // Needs the old position, so it runs before the position is replaced. Moves from x 100 to 110
  // and then 115 give 10 + 5 = 15.
  f->delta = f->delta + (position - f->position);
  f->position = position;
  f->moved = true;
  if (s.mouseFinger == id) s.mousePosition = position;
}

void Input::TouchUp(int id, Vector2 position) {
  State& s = state();
  Finger* f = FindFinger(id);
  if (!f) return;
  f->delta = f->delta + (position - f->position);
  f->position = position;
  f->up = true;
  if (s.mouseFinger == id) {
    s.mouseFinger = -1;
    s.mousePosition = position;
    s.held = false;
    // The down flag is left as it is, so a press and release within one frame show both edges
    // while held is already false.
    s.up = true;
  }
}

void Input::Scroll(float delta) {
  state().scroll += delta;
}
void Input::Hover(Vector2 position) {
  if (state().mouseFinger < 0) state().mousePosition = position;
}

bool Input::GetKey(std::string_view name) {
  // The name is compared as given, so "Escape" finds nothing where "escape" does. The set's
  // std::less<> allows the lookup without building a string.
  return state().keysHeld.contains(name);
}
bool Input::GetKeyDown(std::string_view name) {
  return std::ranges::find(state().pressed, name) != state().pressed.end();
}
bool Input::GetKeyUp(std::string_view name) {
  return state().keysUp.contains(name);
}
const std::string& Input::TypedText() {
  return state().typed;
}

// A key that repeats while held is down once, until it is released.
void Input::KeyDown(std::string_view name) {
  State& s = state();
  std::string key = Lowered(name);
  if (s.keysHeld.insert(key).second) s.pressed.push_back(std::move(key));
}
void Input::KeyUp(std::string_view name) {
  State& s = state();
  std::string key = Lowered(name);
  // Releasing a key that is not held leaves no up edge. After PressKey on a key that was not held,
  // GetKeyDown and GetKeyUp are true and GetKey is false.
  if (s.keysHeld.erase(key)) s.keysUp.insert(std::move(key));
}
void Input::TypeText(std::string_view utf8) {
  state().typed += utf8;
}
const std::vector<std::string>& Input::KeysDown() {
  return state().pressed;
}
// A key pressed and released within one frame, as an input timeline gives it.
void Input::PressKey(std::string_view name) {
  KeyDown(name);
  KeyUp(name);
}

void Input::Reset() {
  // Held fingers and keys vanish without an up edge.
  state() = State{};
}

}  // namespace engine
