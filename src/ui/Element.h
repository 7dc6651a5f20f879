#pragma once
// The UI toolkit's elements: a tree of named elements with a rectangle, made from the
// component descriptions of a UI package (see README.md beside this file). Every element may
// draw a fill colour, a sprite (nine-sliced when it has a slice grid) and a text, then its
// children. Kinds: panel, text, image, rect, slider (a value between min and max), button,
// input, list, scroll and loader (ListView.h, ScrollPane.h, TextInput.h, Loader.h).
//
// An element's scale and rotation turn it and everything under it about its pivot; hit tests
// go through the inverse, so an element takes touches exactly where it is drawn.
//
// Stage events reach the deepest touchable element under the pointer first, then bubble up
// through its parents until a listener stops them; roll over and roll out do not bubble.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/GameFile.h"
#include "engine/Math.h"
#include "ui/Affine.h"

namespace ui {

class Element;

enum class EventType { TouchBegin, TouchMove, TouchEnd, Click, RollOver, RollOut, KeyDown };

struct Event {
  EventType type = EventType::Click;
  Element* target = nullptr;         // where the event started
  Element* currentTarget = nullptr;  // whose listeners run now
  float x = 0, y = 0;                // the pointer in UI units (origin top left)
  std::string key;                   // key down: the key's name
  bool stopped = false;
  void StopPropagation() { stopped = true; }
};

enum class TextAlign { Left, Center, Right };
enum class VerticalAlign { Top, Middle, Bottom };

class Transition;
class PageController;

class Element : public std::enable_shared_from_this<Element> {
 public:
  virtual ~Element();

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  float x = 0, y = 0, width = 0, height = 0;
  bool visible = true;
  bool touchable = false;  // panels, texts and images let touches through unless set
  float alpha = 1;         // multiplies the parent's
  // Scale, and rotation in degrees clockwise on screen, about the pivot: a point in shares of
  // the element's own size (0, 0 the top left corner, 0.5, 0.5 the centre). The element's
  // rectangle and children turn with it; x and y stay where the unturned corner would be.
  float scaleX = 1, scaleY = 1;
  float rotation = 0;
  float pivotX = 0, pivotY = 0;
  engine::Color fill{0, 0, 0, 0};
  // Image: the sprite by atlas and sprite name, tinted by `color`; `slice` (left, top, right,
  // bottom insets in sprite pixels) stretches only the middle of the sprite.
  std::string atlas, sprite;
  float slice[4] = {0, 0, 0, 0};
  // Text: drawn with the font (empty: the root's default font) at fontSize UI units, in
  // `color`, aligned inside the rectangle; wrapped at its width when `wrap` is set.
  std::string text;
  std::string font;
  float fontSize = 24;
  engine::Color color{1, 1, 1, 1};
  TextAlign align = TextAlign::Left;
  VerticalAlign verticalAlign = VerticalAlign::Top;
  bool wrap = false;

  Element* Parent() const { return parent_; }
  void AddChild(std::shared_ptr<Element> child);
  void RemoveChild(Element* child);
  void RemoveChildren();
  const std::vector<std::shared_ptr<Element>>& Children() const { return children_; }
  // The direct child with this name, or nullptr.
  Element* GetChild(std::string_view name) const;
  // A descendant by "/"-separated names, or nullptr.
  Element* FindPath(std::string_view path);
  // The deepest visible element under a point given in the parent's coordinates, or nullptr.
  Element* HitTest(float px, float py);
  // The deepest visible touchable element under the point (in the parent's space), or nullptr.
  Element* HitTestTouchable(float px, float py);
  // Every visible element under the point (in the parent's space), topmost first.
  void HitTestAll(float px, float py, std::vector<Element*>& hits);
  virtual bool Touchable() const { return touchable; }
  void SetScale(float sx, float sy) { scaleX = sx, scaleY = sy; }
  // Throws std::invalid_argument for a share outside 0..1.
  void SetPivot(float px, float py);
  // Maps the element's own coordinates (origin at its corner) into the space its parent
  // places children in.
  Affine LocalTransform() const;
  // Maps the element's own coordinates into those of the outermost ancestor.
  Affine WorldTransform() const;
  // A point of the outermost ancestor's coordinates in the element's own, or nothing when a
  // scale of 0 on the way squashes the element to a line.
  std::optional<engine::Vector2> ToLocal(engine::Vector2 rootPoint) const;
  // Where children sit relative to this element's corner (scroll panes move them).
  virtual engine::Vector2 ChildOffset() const { return {0, 0}; }

  // Returns an id for RemoveListener.
  int AddListener(EventType type, std::function<void(Event&)> listener);
  void RemoveListener(int id);
  // Runs the event's listeners on this element, then on its parents while nothing stops it
  // (only here for events that do not bubble).
  void Dispatch(Event& event);

  // The element's named transitions (from its description's "transitions"), or nullptr.
  Transition* GetTransition(std::string_view name) const;
  void AddTransition(std::unique_ptr<Transition> transition);

  // Page controllers ("pages") on this element; an element under it that names one in
  // "showOn" shows only on the pages listed there.
  std::vector<std::shared_ptr<PageController>> pageControllers;
  std::map<std::string, std::vector<std::string>> showOn;
  // The controller of that name on this element or the nearest element above it, or null.
  PageController* FindPageController(std::string_view name);
  // Per-frame work of an element in a shown window: its playing transitions (scroll panes
  // also bounce back). The stage calls it over the whole tree.
  virtual void Advance(float deltaTime);

  // Makes an element tree from a component description (see Package.h).
  static std::shared_ptr<Element> FromDescription(const nlohmann::json& description);
  // Checks an element description (and those of its children) for keys its type does not read.
  static engine::Schema::Rule DescriptionRule();

 protected:
  // The element's own handling of an event that reaches it, before its listeners.
  virtual void OnEvent(Event&) {}
  virtual void Configure(const nlohmann::json&) {}

 private:
  // A point of the parent's child space in own coordinates, when the element is visible and
  // the point lies on it.
  std::optional<engine::Vector2> LocalHit(float px, float py) const;
  // Scaled or rotated: more than moved.
  bool Turned() const { return rotation != 0 || scaleX != 1 || scaleY != 1; }

  struct Listener {
    int id;
    EventType type;
    std::function<void(Event&)> call;
  };
  std::string name_;
  Element* parent_ = nullptr;
  std::vector<std::shared_ptr<Element>> children_;
  std::vector<Listener> listeners_;
  std::vector<std::shared_ptr<Transition>> transitions_;
};

class Slider : public Element {
 public:
  double min = 0, max = 100;
  engine::Color barColor{0.2f, 0.7f, 1, 1};
  double Value() const { return value_; }
  // Clamped to [min, max].
  void SetValue(double value);
  bool Touchable() const override { return true; }

 protected:
  // Dragging along the slider sets its value.
  void OnEvent(Event& event) override;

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
  // The related page: a click selects `page` on the page controller named `pageController`
  // (found from the button up); both empty for none.
  std::string pageController, page;

  // Every click first plays the click sound, then calls the click hook, then does the
  // button's own handling: the state change of check and radio buttons with their change
  // event, or the switch of the related page; then the click listeners.
  void Click();
  bool Touchable() const override { return true; }

  // Called on every click of every button, before its own handling (the host's script hook).
  static inline std::function<void()> clickHook;
  // Plays a click sound by name (set by the audio side; nothing plays without it).
  static inline std::function<void(const std::string&)> soundPlayer;

 protected:
  void OnEvent(Event& event) override;
};

// "#rrggbb" or "#rrggbbaa"; throws std::runtime_error for anything else.
engine::Color ParseColor(const std::string& text);

}  // namespace ui
