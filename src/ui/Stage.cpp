/*
 * Turns each frame's input into events for elements and advances the timers and the shown windows.
 * Update feeds the Pointer, Key and Type methods, which share one state holding the pressed,
 * hovered and focused elements. These are weak references, so the stage keeps no element alive and
 * a destroyed one simply reads as null.
 */
#include "ui/Stage.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Trace.h"
#include "ui/Package.h"
#include "ui/TextInput.h"
#include "ui/Timers.h"

namespace ui {
namespace {

struct State {
  std::weak_ptr<Element> pressed, hovered, focus;
  engine::Vector2 press{0, 0}, pointer{-1, -1};
  engine::Vector3 mouse;  // Input's mouse at the last Update (Input starts at 0, 0)
  bool down = false;
  bool dragged = false;  // moved more than 10 UI units from the press: no click
};
State& state() {
  static State s;
  return s;
}

// The element must already be owned by a shared_ptr, or shared_from_this throws.
std::shared_ptr<Element> Hold(Element* e) {
  return e ? e->shared_from_this() : nullptr;
}

void Send(Element* to, EventType type, float x, float y, std::string key = {}) {
  if (!to) return;
  Event event{type, to, to, x, y, std::move(key)};
  // Keeps the target alive if a handler drops its last other reference during the dispatch.
  auto held = Hold(to);
  to->Dispatch(event);
}

void AdvanceTree(Element& e, float deltaTime) {
  auto held = e.shared_from_this();
  e.Advance(deltaTime);
  for (const auto& child : std::vector(e.Children())) AdvanceTree(*child, deltaTime);
}

void Roll(float x, float y) {
  State& s = state();
  auto now = Hold(Stage::HitTest(x, y).element);
  auto before = s.hovered.lock();
  if (now == before) return;
  // Stored before the events go out, so their handlers already see the new element in Hovered().
  s.hovered = now;
  Send(before.get(), EventType::RollOut, x, y);
  Send(now.get(), EventType::RollOver, x, y);
}

}  // namespace

engine::Vector2 Stage::ScreenToUi(engine::Vector2 p) {
  // On a 2560 x 1440 screen with a 1280 x 720 root, (640, 1080) becomes (320, 180); y is flipped.
  return {p.x * Root::width / static_cast<float>(engine::Screen::width),
          (static_cast<float>(engine::Screen::height) - p.y) * Root::height /
              static_cast<float>(engine::Screen::height)};
}

Stage::Hit Stage::HitTest(float x, float y) {
  const auto& windows = Root::Windows();
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) {
    if ((*w)->contentPane)
      if (Element* hit = (*w)->contentPane->HitTestTouchable(x, y)) return {hit, true};
    // Checked after the window's own pane, so a modal window's elements still take touches.
    if ((*w)->modal) return {nullptr, true};
  }
  return {};
}

void Stage::PointerDown(float x, float y) {
  State& s = state();
  Hit hit = HitTest(x, y);
  Root::touchOverUI = hit.overUi;
  s.pressed = Hold(hit.element);
  s.press = {x, y};
  s.pointer = {x, y};
  s.down = true;
  s.dragged = false;
  // Happens before TouchBegin is sent, so a handler can take the focus without losing it here. A
  // press on nothing clears it too.
  if (auto focus = s.focus.lock(); focus && focus.get() != hit.element) s.focus.reset();
  Send(hit.element, EventType::TouchBegin, x, y);
}

void Stage::PointerMove(float x, float y) {
  State& s = state();
  s.pointer = {x, y};
  // Stays set until the next press, so dragging away and back is no click. An offset of (6, 8) is
  // exactly 10 and still clicks.
  if (s.down && std::hypot(x - s.press.x, y - s.press.y) > 10) s.dragged = true;
  if (s.down) Send(s.pressed.lock().get(), EventType::TouchMove, x, y);
  Roll(x, y);
}

void Stage::PointerUp(float x, float y) {
  State& s = state();
  s.pointer = {x, y};
  s.down = false;
  auto pressed = s.pressed.lock();
  s.pressed.reset();
  if (!pressed) return;
  Send(pressed.get(), EventType::TouchEnd, x, y);
  // Measured again for a release that jumps without a move before it.
  if (std::hypot(x - s.press.x, y - s.press.y) > 10) s.dragged = true;
  // The hit test is repeated after TouchEnd, whose handlers may have hidden or covered the
  // element.
  if (!s.dragged && HitTest(x, y).element == pressed.get()) Send(pressed.get(), EventType::Click, x, y);
}

void Stage::KeyDown(const std::string& name) {
  Element* to = state().focus.lock().get();
  if (!to && !Root::Windows().empty()) to = Root::Windows().back()->contentPane.get();
  Send(to, EventType::KeyDown, state().pointer.x, state().pointer.y, name);
}

void Stage::TypeText(const std::string& text) {
  if (auto* input = dynamic_cast<TextInput*>(state().focus.lock().get())) input->Type(text);
}

Element* Stage::Focus() {
  return state().focus.lock().get();
}
void Stage::SetFocus(Element* element) {
  state().focus = Hold(element);
}
Element* Stage::Hovered() {
  return state().hovered.lock().get();
}

void Stage::Update(float deltaTime) {
  engine::TraceSpan span("ui");
  using engine::Input;
  engine::Vector3 mouse = Input::MousePosition();
  engine::Vector2 p = ScreenToUi({mouse.x, mouse.y});
  if (Input::GetMouseButtonDown(0)) {
    PointerDown(p.x, p.y);
    // Recording the position here keeps the press from also counting as a move this frame.
    state().mouse = mouse;
  }
  if (!(mouse == state().mouse)) PointerMove(p.x, p.y);
  state().mouse = mouse;
  // The release comes after the move, so the pressed element gets its last TouchMove before
  // TouchEnd.
  if (Input::GetMouseButtonUp(0) && state().down) PointerUp(p.x, p.y);
  if (!Input::TypedText().empty()) TypeText(Input::TypedText());
  for (const auto& key : Input::KeysDown()) KeyDown(key);
  Timers::Advance(deltaTime);
  // A callback may dispose of windows: each is looked up again before it advances.
  for (Window* w : std::vector(Root::Windows()))
    if (std::find(Root::Windows().begin(), Root::Windows().end(), w) != Root::Windows().end() &&
        w->contentPane)
      AdvanceTree(*w->contentPane, deltaTime);
}

void Stage::Reset() {
  state() = State{};
}

}  // namespace ui
