/*
 * Registers the UI's C++ types with the script state, mostly as thin lambdas that forward to the
 * C++ object. BindUi adds the scene components first, then events, elements, the element kinds,
 * windows and the static services. Where the two sides differ, the lambdas translate: event names
 * become enum values, colour strings become colours, and missing transitions or bad indexes become
 * exceptions. A script holding a plain element reaches the members of its kind through that kind's
 * static Of, which gives nil when the element is of another kind.
 */
#include "ui/UiBindings.h"

#include <stdexcept>

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "luabind/State.h"
#include "tween/TweenRunner.h"
#include "ui/ElementTweens.h"
#include "ui/Image.h"
#include "ui/ListView.h"
#include "ui/Loader.h"
#include "ui/Package.h"
#include "ui/PageController.h"
#include "ui/RectBox.h"
#include "ui/ScrollPane.h"
#include "ui/SpriteButton.h"
#include "ui/Stage.h"
#include "ui/TextInput.h"
#include "ui/Timers.h"
#include "ui/Transition.h"

namespace ui {
namespace {

// Finds the enum value by comparing the exact, case-sensitive name with each table entry: "click"
// gives EventType::Click, while "Click" throws. On calls this while registering, so a misspelt
// name is reported there and not left as a listener that never fires.
EventType EventTypeNamed(const std::string& name) {
  // Built once, on the first call. A new event type needs an entry here and a case in
  // EventTypeName, or scripts could not both listen for it and read its name.
  static const std::pair<const char*, EventType> names[] = {
      {"touchBegin", EventType::TouchBegin}, {"touchMove", EventType::TouchMove},
      {"touchEnd", EventType::TouchEnd},     {"click", EventType::Click},
      {"rollOver", EventType::RollOver},     {"rollOut", EventType::RollOut},
      {"keyDown", EventType::KeyDown}};
  for (const auto& [n, type] : names)
    if (name == n) return type;
  // The accepted names are written out by hand in this message, so it has to change together with
  // the table.
  throw std::invalid_argument("unknown UI event '" + name +
                              "' (touchBegin, touchMove, touchEnd, click, rollOver, rollOut, keyDown)");
}

// The inverse of EventTypeNamed, behind the event's type property: a script reads back the same
// string it passed to On.
const char* EventTypeName(EventType type) {
  // There is no default label, so compilers that warn about unhandled enumerators can point at one
  // that has no name here.
  switch (type) {
    case EventType::TouchBegin:
      return "touchBegin";
    case EventType::TouchMove:
      return "touchMove";
    case EventType::TouchEnd:
      return "touchEnd";
    case EventType::Click:
      return "click";
    case EventType::RollOver:
      return "rollOver";
    case EventType::RollOut:
      return "rollOut";
    case EventType::KeyDown:
      return "keyDown";
  }
  // Reached only by a value that matches none of the cases; the script then sees an empty type.
  return "";
}

// Resolves the transition for the Play, Stop and Playing bindings. It throws on an unknown name,
// so those bindings can use the reference without a null check of their own.
Transition& TransitionOf(Element& e, const std::string& name) {
  Transition* t = e.GetTransition(name);
  if (!t) throw std::invalid_argument("UI element '" + e.Name() + "' has no transition '" + name + "'");
  return *t;
}

using tween::Started;

// The element as one of its kinds, or nil.
template <class T>
T* As(Element* e) {
  // A null element stays null through dynamic_cast, and an element of another kind also gives
  // null. Classes derived from T are accepted too.
  return dynamic_cast<T*>(e);
}

// The scene UI's components (UI.Image, UI.SpriteButton, UI.RectBox): components of scene
// objects, unlike the package elements above.
void BindSceneComponents(luabind::State& lua) {
  using engine::SceneObject;
  using engine::Vector2;
  lua.Class<ui::Image>("UI.Image").Base<engine::Component>().Field("sprite", &ui::Image::sprite);
  // Makes the getter and setter for one sprite of the nested spriteState, which a plain pointer to
  // a SpriteButton member cannot reach. Passing &SpriteState::pressedSprite gives a pair that
  // reads and writes b.spriteState.pressedSprite. The lambdas capture the member pointer by value,
  // so they stay valid after this helper returns.
  auto state = [](std::shared_ptr<engine::Sprite> ui::SpriteState::*member) {
    return std::make_pair([member](const ui::SpriteButton& b) { return b.spriteState.*member; },
                          [member](ui::SpriteButton& b, std::shared_ptr<engine::Sprite> s) {
                            b.spriteState.*member = std::move(s);
                          });
  };
  auto highlighted = state(&ui::SpriteState::highlightedSprite);
  auto pressed = state(&ui::SpriteState::pressedSprite);
  auto selected = state(&ui::SpriteState::selectedSprite);
  auto disabled = state(&ui::SpriteState::disabledSprite);
  lua.Class<ui::SpriteButton>("UI.SpriteButton")
      .Base<engine::Component>()
      .Field("interactable", &ui::SpriteButton::interactable)
      .Property("highlightedSprite", highlighted.first, highlighted.second)
      .Property("pressedSprite", pressed.first, pressed.second)
      .Property("selectedSprite", selected.first, selected.second)
      .Property("disabledSprite", disabled.first, disabled.second);
  // The size getter returns a copy of the vector, so changing that copy leaves the box as it is: a
  // script resizes by assigning a whole Vector2. The anchored position goes through its accessors
  // in both directions.
  lua.Class<ui::RectBox>("UI.RectBox")
      .Base<engine::Component>()
      .Property(
          "size", [](const ui::RectBox& r) { return r.size; }, [](ui::RectBox& r, Vector2 s) { r.size = s; })
      .Property(
          "anchoredPosition", [](const ui::RectBox& r) { return r.AnchoredPosition(); },
          [](ui::RectBox& r, Vector2 p) { r.SetAnchoredPosition(p); });
}

}  // namespace

// Classes are registered after the UI classes they name as base: UI.Element comes before its kinds
// and UI.ScrollPane before UI.List. Follow the same order when adding a kind.
void BindUi(luabind::State& lua) {
  BindSceneComponents(lua);
  // Scripts get a copy of the event: whether they stopped it is copied back.
  lua.Class<Event>("UI.Event")
      .Property("type", [](const Event& e) { return std::string(EventTypeName(e.type)); })
      .Property("target", [](const Event& e) { return e.target; })
      .Property("currentTarget", [](const Event& e) { return e.currentTarget; })
      .Field("x", &Event::x)
      .Field("y", &Event::y)
      .Field("key", &Event::key)
      .Method("StopPropagation", [](Event& e) { e.StopPropagation(); });

  // Members bound with Field are read and written directly, while properties run code. Setting
  // pivotX or pivotY calls SetPivot with the other axis unchanged: with a pivot of (0, 0.5),
  // assigning pivotX = 1 calls SetPivot(1, 0.5).
  lua.Class<Element>("UI.Element")
      .Describe([](const Element& e) { return e.Name(); })
      .Method("GetController",
              [](Element& e, std::string name) {
                // The first controller with exactly this name wins. The script gets a weak
                // pointer, so its handle does not by itself keep the controller alive.
                for (const auto& c : e.pageControllers)
                  if (c->Name() == name) return std::weak_ptr<PageController>(c);
                // An unknown controller gives an empty pointer and no exception, unlike an unknown
                // transition.
                return std::weak_ptr<PageController>();
              })
      .Property("name", [](const Element& e) { return e.Name(); })
      .Field("x", &Element::x)
      .Field("y", &Element::y)
      .Field("width", &Element::width)
      .Field("height", &Element::height)
      .Field("visible", &Element::visible)
      .Field("touchable", &Element::touchable)
      .Field("alpha", &Element::alpha)
      .Field("scaleX", &Element::scaleX)
      .Field("scaleY", &Element::scaleY)
      .Field("rotation", &Element::rotation)
      .Property(
          "pivotX", [](const Element& e) { return e.pivotX; },
          [](Element& e, float x) { e.SetPivot(x, e.pivotY); })
      .Property(
          "pivotY", [](const Element& e) { return e.pivotY; },
          [](Element& e, float y) { e.SetPivot(e.pivotX, y); })
      .Method("SetScale", [](Element& e, float x, float y) { e.SetScale(x, y); })
      .Method("SetPivot", [](Element& e, float x, float y) { e.SetPivot(x, y); })
      .Field("text", &Element::text)
      .Field("fontSize", &Element::fontSize)
      .Method("SetColor", [](Element& e, std::string hex) { e.color = ParseColor(hex); })
      .Method("SetFill", [](Element& e, std::string hex) { e.fill = ParseColor(hex); })
      .Field("sprite", &Element::sprite)
      .Field("atlas", &Element::atlas)
      .Property("parent", [](const Element& e) { return e.Parent(); })
      .Property("numChildren", [](const Element& e) { return static_cast<int>(e.Children().size()); })
      .Method("GetChild", [](const Element& e, std::string name) { return e.GetChild(name); })
      .Method(
          "GetChildAt",
          [](const Element& e, int index) {
            // Indexes start at 0: with three children, 0 to 2 are valid and both -1 and 3 throw.
            // The size is cast to int to keep the comparison signed.
            if (index < 0 || index >= static_cast<int>(e.Children().size()))
              throw std::out_of_range("UI element '" + e.Name() + "' has no child " + std::to_string(index));
            // A borrowed pointer: the parent's child list keeps its ownership.
            return e.Children()[index].get();
          })
      .Method("FindPath", [](Element& e, std::string path) { return e.FindPath(path); })
      .Method("AddChild", [](Element& e, std::shared_ptr<Element> child) { e.AddChild(std::move(child)); })
      .Method("RemoveChild", [](Element& e, Element* child) { e.RemoveChild(child); })
      .Method("On",
              [](Element& e, std::string type, std::function<void(std::shared_ptr<Event>)> listener) {
                // Calling an empty std::function throws, so it is refused here, where the script
                // made the mistake, and not later when an event is dispatched.
                if (!listener) throw std::invalid_argument("On needs a listener function");
                // The name is resolved before AddListener runs, so an unknown one registers
                // nothing. The listener is captured by value because the parameter ends with this
                // call. Off takes the id returned here.
                return e.AddListener(EventTypeNamed(type), [listener](Event& event) {
                  // Each call of the listener gets its own shared copy, which a script may keep
                  // after the dispatch is over. Changes to x, y or key stay in that copy and do
                  // not reach other listeners.
                  auto copy = std::make_shared<Event>(event);
                  listener(copy);
                  // The flag is read once the listener has returned, so calling StopPropagation
                  // later on a kept copy no longer affects the dispatch.
                  if (copy->stopped) event.StopPropagation();
                });
              })
      .Method("Off", [](Element& e, int id) { e.RemoveListener(id); })
      .Method("PlayTransition", [](Element& e, std::string name) { TransitionOf(e, name).Play(); })
      .Method("PlayTransition",
              [](Element& e, std::string name, std::function<void()> onComplete) {
                // The transition is looked up first: when the name is unknown this throws and the
                // callback is dropped without being called.
                TransitionOf(e, name).Play(onComplete);
              })
      .Method("StopTransition", [](Element& e, std::string name) { TransitionOf(e, name).Stop(); })
      .Method("StopTransition",
              [](Element& e, std::string name, bool toEnd) { TransitionOf(e, name).Stop(toEnd); })
      .Method("IsTransitionPlaying",
              [](Element& e, std::string name) { return TransitionOf(e, name).Playing(); })
      .Method("TweenMove",
              [](Element& e, float x, float y, float s) {
                // The tween shortcuts share this shape: the C++ helper of the same name makes the
                // tween, and the script receives what Started returns for it. TweenColor has two
                // overloads, one for a colour string, which ParseColor converts, and one for a
                // ready Color.
                return Started(TweenMove(e, {x, y}, s));
              })
      .Method("TweenSize",
              [](Element& e, float w, float h, float s) {
                return Started(TweenSize(e, {w, h}, s));
              })
      .Method("TweenScale",
              [](Element& e, float x, float y, float s) {
                return Started(TweenScale(e, {x, y}, s));
              })
      .Method("TweenRotate",
              [](Element& e, float degrees, float s) { return Started(TweenRotate(e, degrees, s)); })
      .Method("TweenFade", [](Element& e, float alpha, float s) { return Started(TweenFade(e, alpha, s)); })
      .Method("TweenColor",
              [](Element& e, std::string hex, float s) { return Started(TweenColor(e, ParseColor(hex), s)); })
      .Method("TweenColor",
              [](Element& e, engine::Color to, float s) { return Started(TweenColor(e, to, s)); })
      .Method("TweenFontSize",
              [](Element& e, float size, float s) { return Started(TweenFontSize(e, size, s)); });

  // The limits are plain fields, while value goes through Value and SetValue. When max is not
  // above min, the renderer leaves the bar out.
  lua.Class<Slider>("UI.Slider")
      .Base<Element>()
      .StaticMethod("Of", [](Element* e) { return As<Slider>(e); })
      .Field("min", &Slider::min)
      .Field("max", &Slider::max)
      .Property(
          "value", [](const Slider& s) { return s.Value(); }, [](Slider& s, double v) { s.SetValue(v); });
  // The page controller and page are plain fields, so assigning them here runs no page change by
  // itself.
  lua.Class<Button>("UI.Button")
      .Base<Element>()
      .StaticMethod("Of", [](Element* e) { return As<Button>(e); })
      .Field("selected", &Button::selected)
      .Method("AddClick",
              [](Button& b, std::function<void()> f) {
                // Callbacks are appended, so adding the same function twice stores it twice. An
                // empty function is ignored here, whereas On throws for one.
                if (f) b.onClick.push_back(std::move(f));
              })
      .Method("Click", [](Button& b) { b.Click(); })
      .Field("pageController", &Button::pageController)
      .Field("page", &Button::page);
  // Not an element, so it has no Element base and no Of; scripts get one from GetController or
  // from a button's pageController. A page can be selected by index or by name. It describes
  // itself as name and page, such as "tabs: home".
  lua.Class<PageController>("UI.PageController")
      .Describe([](const PageController& c) { return c.Name() + ": " + c.SelectedPage(); })
      .Property("name", [](const PageController& c) { return c.Name(); })
      .Property("pageCount", [](const PageController& c) { return static_cast<int>(c.Pages().size()); })
      .Property("selectedIndex", &PageController::SelectedIndex, &PageController::SetSelectedIndex)
      .Property(
          "selectedPage", [](const PageController& c) { return c.SelectedPage(); },
          [](PageController& c, std::string page) { c.SetSelectedPage(page); })
      .Method("GetPageName",
              [](const PageController& c, int index) {
                // Same rule as GetChildAt: with two pages, 0 and 1 are valid and anything else
                // throws.
                if (index < 0 || index >= static_cast<int>(c.Pages().size()))
                  throw std::out_of_range("page controller '" + c.Name() + "' has no page " +
                                          std::to_string(index));
                return c.Pages()[static_cast<size_t>(index)];
              })
      .Method("AddChanged", [](PageController& c, std::function<void()> f) {
        // Appending lets several scripts follow one controller. Skipping an empty function keeps
        // out an entry that would throw when called.
        if (f) c.onChanged.push_back(std::move(f));
      });
  // Changes and submits have separate callback lists. The text itself is the field inherited from
  // UI.Element.
  lua.Class<TextInput>("UI.TextInput")
      .Base<Element>()
      .StaticMethod("Of", [](Element* e) { return As<TextInput>(e); })
      .Method("AddChanged",
              [](TextInput& t, std::function<void()> f) {
                if (f) t.onChanged.push_back(std::move(f));
              })
      .Method("AddSubmit", [](TextInput& t, std::function<void()> f) {
        if (f) t.onSubmit.push_back(std::move(f));
      });
  // The scroll position is read per axis but set for both at once. To move only vertically, a
  // script passes the current scrollX back, as in SetScroll(pane.scrollX, 40).
  lua.Class<ScrollPane>("UI.ScrollPane")
      .Base<Element>()
      .StaticMethod("Of", [](Element* e) { return As<ScrollPane>(e); })
      .Field("bounce", &ScrollPane::bounce)
      .Property("scrollX", [](const ScrollPane& s) { return s.ScrollX(); })
      .Property("scrollY", [](const ScrollPane& s) { return s.ScrollY(); })
      .Method("SetScroll", [](ScrollPane& s, float x, float y) { s.SetScroll(x, y); })
      .Method("ScrollToView", [](ScrollPane& s, Element* e) {
        // The C++ method takes a reference, so a null pointer has to be caught before it is
        // dereferenced.
        if (!e) throw std::invalid_argument("ScrollToView needs an element");
        s.ScrollToView(*e);
      });
  // With ScrollPane as its base, a list also has the scrolling members and, through that, those of
  // UI.Element.
  lua.Class<ListView>("UI.List")
      .Base<ScrollPane>()
      .StaticMethod("Of", [](Element* e) { return As<ListView>(e); })
      .Property(
          "numItems", [](const ListView& l) { return l.NumItems(); },
          [](ListView& l, int n) { l.SetNumItems(n); })
      .Property(
          "itemRenderer", [](const ListView& l) { return l.itemRenderer; },
          [](ListView& l, std::function<void(int, Element*)> f) {
            // The list calls its renderer with a reference and the script function takes a
            // pointer, so a wrapper converts. An empty function is stored as nullptr and not
            // wrapped: the wrapper itself would count as set, and would throw once called.
            l.itemRenderer =
                f ? std::function<void(int, Element&)>([f](int i, Element& e) { f(i, &e); }) : nullptr;
          })
      .Method("ItemAt", [](const ListView& l, int index) { return l.ItemAt(index); })
      .Method("ScrollToItem", [](ListView& l, int index) { l.ScrollToItem(index); });

  // Assigning url calls Load, so the assignment is an action and not just a stored string. A
  // script can poll loaded or add a callback.
  lua.Class<Loader>("UI.Loader")
      .Base<Element>()
      .StaticMethod("Of", [](Element* e) { return As<Loader>(e); })
      .Property(
          "url", [](const Loader& l) { return l.Url(); }, [](Loader& l, std::string url) { l.Load(url); })
      .Property("loaded", [](const Loader& l) { return l.Loaded(); })
      .Method("AddLoaded", [](Loader& l, std::function<void()> f) {
        // This only appends and does not look at loaded: a function added after loading has
        // finished is not called from here.
        if (f) l.onLoaded.push_back(std::move(f));
      });

  // Scripts create windows themselves, hence the factory. A window is not registered as an
  // element: what it shows is its contentPane, which it shares ownership of. Without one the
  // renderer skips the window, its modal layer included.
  lua.Class<Window>("UI.Window")
      .Factory([] { return std::make_shared<Window>(); })
      .Property(
          "contentPane", [](const Window& w) { return w.contentPane; },
          [](Window& w, std::shared_ptr<Element> e) { w.contentPane = std::move(e); })
      .Field("modal", &Window::modal)
      .Property("isShowing", [](const Window& w) { return w.IsShowing(); })
      .Method("SetSize", [](Window& w, float width, float height) { w.SetSize(width, height); })
      .Method("Show", [](Window& w) { w.Show(); })
      .Method("Hide", [](Window& w) { w.Hide(); })
      .Method("Dispose", [](Window& w) { w.Dispose(); });

  // This class and the three after it have static members only, so scripts use them without an
  // instance.
  lua.Class<Packages>("UI.Packages")
      .StaticMethod("Add", [](std::string path) { return Packages::Add(path); })
      .StaticMethod("CreateObject", [](std::string package, std::string component) {
        return Packages::CreateObject(package, component);
      });
  // These properties have getters only, so scripts cannot assign them. The renderer divides by
  // width and height to find its scale.
  lua.Class<Root>("UI.Root")
      .StaticProperty("width", [] { return Root::width; })
      .StaticProperty("height", [] { return Root::height; })
      .StaticProperty("touchOverUI", [] { return Root::touchOverUI; })
      .StaticMethod("FindPath", [](std::string path) { return Root::FindPath(path); });
  // Focus is read as a property but changed through SetFocus, which passes a null pointer on to
  // the stage as it is.
  lua.Class<Stage>("UI.Stage")
      .StaticProperty("focus", [] { return Stage::Focus(); })
      .StaticProperty("hovered", [] { return Stage::Hovered(); })
      .StaticMethod("SetFocus", [](Element* e) { Stage::SetFocus(e); });
  lua.Class<Timers>("UI.Timers")
      .StaticMethod("Add",
                    [](float interval, int repeat, std::function<void()> f) {
                      // The function was received by value, so it can be moved on without another
                      // copy.
                      return Timers::Add(interval, repeat, std::move(f));
                    })
      .StaticMethod(
          "CallLater",
          [](float delay, std::function<void()> f) { return Timers::CallLater(delay, std::move(f)); })
      .StaticMethod("FrameLoop", [](std::function<void()> f) { return Timers::FrameLoop(std::move(f)); })
      .StaticMethod("Remove", [](int id) { Timers::Remove(id); })
      .StaticMethod("Exists", [](int id) { return Timers::Exists(id); });
}

}  // namespace ui
