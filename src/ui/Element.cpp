/*
 * Builds a tree of UI elements from JSON, places them, finds what a point hits and sends events up
 * the tree. Parents own their children through shared pointers, while parent_ is a raw back
 * pointer that AddChild sets; transforms, event bubbling and page lookups follow it. Hit tests go
 * the other way, mapping the point into each element's own space and subtracting its ChildOffset
 * before asking the children. CheckElement collects issues about a description, where
 * FromDescription throws at the first one.
 */
#include "ui/Element.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/GameFile.h"
#include "engine/Log.h"
#include "ui/ListView.h"
#include "ui/Loader.h"
#include "ui/Package.h"
#include "ui/PageController.h"
#include "ui/ScrollPane.h"
#include "ui/TextInput.h"
#include "ui/Transition.h"

namespace ui {

// Defined here, where Transition is a complete type, because deleting through the unique pointers
// in transitions_ needs it.
Element::~Element() = default;

Transition* Element::GetTransition(std::string_view name) const {
  for (const auto& t : transitions_)
    if (t->Name() == name) return t.get();
  return nullptr;
}

void Element::AddTransition(std::unique_ptr<Transition> transition) {
  // Keeps names unique, so a later transition replaces an earlier one of the same name. It must
  // run before the move, since the comparison still reads the new transition.
  std::erase_if(transitions_, [&](const auto& t) { return t->Name() == transition->Name(); });
  transitions_.push_back(std::move(transition));
}

void Element::Advance(float deltaTime) {
  for (const auto& t : transitions_) t->Advance(*this, deltaTime);
}

void Element::AddChild(std::shared_ptr<Element> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
}

void Element::RemoveChild(Element* child) {
  std::erase_if(children_, [child](const auto& c) { return c.get() == child; });
}

void Element::RemoveChildren() {
  // A child may outlive this call through another shared pointer, so it must not keep pointing at
  // its former parent.
  for (auto& child : children_) child->parent_ = nullptr;
  children_.clear();
}

Element* Element::GetChild(std::string_view name) const {
  for (const auto& child : children_)
    if (child->name_ == name) return child.get();
  return nullptr;
}

// Takes one name off the path per step: "menu/ok" looks up "menu" among this element's children,
// then "ok" among that one's. An empty path gives this element, and a missing name ends the walk
// with null.
Element* Element::FindPath(std::string_view path) {
  Element* current = this;
  while (current && !path.empty()) {
    size_t slash = path.find('/');
    current = current->GetChild(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return current;
}

void Element::SetPivot(float px, float py) {
  // Written as a negated range test so that NaN, which fails every comparison, is refused too.
  if (!(px >= 0 && px <= 1 && py >= 0 && py <= 1))
    throw std::invalid_argument("UI element '" + name_ + "': a pivot is a share of the size, from 0 to 1");
  pivotX = px;
  pivotY = py;
}

// Scales and rotates about the pivot, then picks the translation that leaves the pivot where it
// would be unturned. For a 100 by 50 element at (10, 20) with a centre pivot and a rotation of 90,
// the pivot (50, 25) turns to (-25, 50), so the translation is (85, -5) and the pivot lands on
// (60, 45), which is (10 + 50, 20 + 25).
Affine Element::LocalTransform() const {
  if (!Turned()) return Affine::Translation(x, y);
  double radians = rotation * std::numbers::pi / 180;
  auto cos = static_cast<float>(std::cos(radians)), sin = static_cast<float>(std::sin(radians));
  // Rotate after scaling; y runs down, so a positive angle turns clockwise on screen.
  Affine m{cos * scaleX, sin * scaleX, -sin * scaleY, cos * scaleY, 0, 0};
  float px = pivotX * width, py = pivotY * height;
  engine::Vector2 turned = m.Apply(px, py);
  m.tx = x + px - turned.x;
  m.ty = y + py - turned.y;
  return m;
}

Affine Element::WorldTransform() const {
  Affine m = LocalTransform();
  // Works outwards one level at a time: the parent's child offset applies first, in the parent's
  // own space, and then the parent's transform. With plain translations, an element at (5, 5) in a
  // parent at (10, 0) whose offset is (0, -20) ends up at (15, -15).
  for (const Element* p = parent_; p; p = p->parent_) {
    engine::Vector2 offset = p->ChildOffset();
    m = p->LocalTransform() * (Affine::Translation(offset.x, offset.y) * m);
  }
  return m;
}

std::optional<engine::Vector2> Element::ToLocal(engine::Vector2 rootPoint) const {
  // There is no inverse when this element or an ancestor is scaled to 0 on an axis, so callers
  // must handle an empty result.
  auto inverse = WorldTransform().Inverse();
  if (!inverse) return std::nullopt;
  return inverse->Apply(rootPoint);
}

// Takes a point in the parent's child space and gives it in this element's own space, or nothing
// on a miss. The hit tests stop at a miss, so a hidden element hides its whole subtree from them.
std::optional<engine::Vector2> Element::LocalHit(float px, float py) const {
  if (!visible) return std::nullopt;
  engine::Vector2 p{px - x, py - y};
  if (Turned()) {
    auto inverse = LocalTransform().Inverse();
    if (!inverse) return std::nullopt;
    p = inverse->Apply(px, py);
  }
  // The right and bottom edges are outside, so two elements that share an edge never both claim a
  // point on it. An element with no width or height can't be hit.
  if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) return std::nullopt;
  return p;
}

Element* Element::HitTest(float px, float py) {
  auto p = LocalHit(px, py);
  if (!p) return nullptr;
  engine::Vector2 offset = ChildOffset();
  // Children are tried from last to first, so the later one wins where siblings overlap. They are
  // asked only when the point is inside this element, so a part of a child that sticks out can't
  // be hit.
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (Element* hit = (*it)->HitTest(p->x - offset.x, p->y - offset.y)) return hit;
  return this;
}

// Differs from HitTest in that an untouchable element doesn't block: it may still return a
// touchable descendant, and otherwise null lets the caller go on to an earlier sibling underneath.
Element* Element::HitTestTouchable(float px, float py) {
  auto p = LocalHit(px, py);
  if (!p) return nullptr;
  engine::Vector2 offset = ChildOffset();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (Element* hit = (*it)->HitTestTouchable(p->x - offset.x, p->y - offset.y)) return hit;
  return Touchable() ? this : nullptr;
}

// Adds hits with descendants before their ancestors and later siblings before earlier ones,
// without clearing what the vector already holds.
void Element::HitTestAll(float px, float py, std::vector<Element*>& hits) {
  auto p = LocalHit(px, py);
  if (!p) return;
  engine::Vector2 offset = ChildOffset();
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    (*it)->HitTestAll(p->x - offset.x, p->y - offset.y, hits);
  hits.push_back(this);
}

int Element::AddListener(EventType type, std::function<void(Event&)> listener) {
  static int nextId = 0;
  // The counter is shared by all elements and the first id is 1, so an id isn't an index into
  // listeners_.
  listeners_.push_back({++nextId, type, std::move(listener)});
  return nextId;
}

void Element::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

void Element::Dispatch(Event& event) {
  bool bubbles = event.type != EventType::RollOver && event.type != EventType::RollOut;
  // Listeners may remove elements: the chain is held until the event is done.
  std::vector<std::shared_ptr<Element>> held;
  // The route is fixed before any handler runs, so moving elements during the event doesn't change
  // who receives it. Roll events go to this element alone.
  std::vector<Element*> chain;
  for (Element* e = this; e; e = bubbles ? e->parent_ : nullptr) chain.push_back(e);
  // The owning shared pointer is found in the parent's child list. An element without a parent has
  // none there, so whoever dispatches must keep the root alive.
  for (Element* e : chain)
    if (e->parent_)
      for (const auto& c : e->parent_->children_)
        if (c.get() == e) held.push_back(c);
  for (Element* e : chain) {
    event.currentTarget = e;
    e->OnEvent(event);
    // Walks a copy, because a listener may add or remove listeners while it runs. One removed in
    // the middle of an event can therefore still be called for that event, and one added waits for
    // the next.
    for (const Listener& l : std::vector(e->listeners_))
      if (l.type == event.type) l.call(event);
    // Tested only after the element's own handler and all its listeners have run, so stopping an
    // event keeps it from the ancestors but not from the other listeners here.
    if (event.stopped) break;
  }
}

void Slider::SetValue(double value) {
  // Needs min <= max, as std::clamp does; FromDescription checks that before it calls this.
  value_ = std::clamp(value, min, max);
}

void Slider::OnEvent(Event& event) {
  // The width test guards the division below.
  if (event.currentTarget != this || width <= 0) return;
  if (event.type != EventType::TouchBegin && event.type != EventType::TouchMove) return;
  auto local = ToLocal({event.x, event.y});
  if (!local) return;
  // The share of the width maps linearly to the range: at x = 50 on a slider 200 wide from 0 to
  // 100, the share is 0.25 and the value 25. Touches beyond either end clamp to min or max.
  float along = local->x / width;
  SetValue(min + (max - min) * std::clamp(along, 0.0f, 1.0f));
}

// Searches this element first and then each ancestor, so the nearest controller of that name wins.
PageController* Element::FindPageController(std::string_view name) {
  for (Element* e = this; e; e = e->parent_)
    for (const auto& c : e->pageControllers)
      if (c->Name() == name) return c.get();
  return nullptr;
}

void Button::Click() {
  if (!sound.empty() && soundPlayer) soundPlayer(sound);
  if (clickHook) clickHook();
  // A check button flips on each click, while a radio button only turns on. A radio button that is
  // already selected goes to the page branch instead, and its onChanged handlers don't run.
  if (mode == Mode::Check || (mode == Mode::Radio && !selected)) {
    selected = mode == Mode::Check ? !selected : true;
    for (auto& handler : std::vector(onChanged)) handler();
  } else if (!pageController.empty()) {
    // A click comes from the stage as often as from a script: a page that is not there is
    // the package's mistake, told and skipped.
    PageController* pages = FindPageController(pageController);
    // Looked up beforehand so that an unknown page ends in a warning and the click still reaches
    // the onClick handlers.
    const bool known =
        pages && std::find(pages->Pages().begin(), pages->Pages().end(), page) != pages->Pages().end();
    if (known)
      pages->SetSelectedPage(page);
    else
      engine::Log::Warning("button '" + Name() + "': no page controller '" + pageController +
                           "' with a page '" + page + "' on it or above it");
  }
  // Runs last, so handlers see the new selected state or page. The list is copied because a
  // handler may change it.
  for (auto& handler : std::vector(onClick)) handler();
}

void Button::OnEvent(Event& event) {
  if (event.type == EventType::Click && event.currentTarget == this) Click();
}

// Reads two hex digits per channel; without an alpha pair the colour is opaque. "#ff8000" gives
// 255/255, 128/255 and 0/255, so about (1, 0.502, 0, 1).
engine::Color ParseColor(const std::string& text) {
  auto fail = [&text] { return std::runtime_error("'" + text + "' is not a colour (#rrggbb or #rrggbbaa)"); };
  if (text.size() != 7 && text.size() != 9) throw fail();
  if (text[0] != '#') throw fail();
  float channels[4] = {0, 0, 0, 1};
  for (size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
    size_t used = 0;
    int value = 0;
    // Text such as "zz" makes std::stoi throw its own exception, which is turned into the colour
    // message here.
    try {
      value = std::stoi(text.substr(i, 2), &used, 16);
    } catch (const std::exception&) {
      throw fail();
    }
    // std::stoi stops quietly at the first character it can't use: "1g" would read as 1 with only
    // one character used.
    if (used != 2) throw fail();
    channels[c] = static_cast<float>(value) / 255.0f;
  }
  return {channels[0], channels[1], channels[2], channels[3]};
}

namespace {

engine::Color ColorField(const nlohmann::json& d, const char* key, engine::Color fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_string()) throw std::runtime_error(std::string("'") + key + "' must be a colour string");
  return ParseColor(it->get<std::string>());
}

float NumberField(const nlohmann::json& d, const char* key, float fallback) {
  auto it = d.find(key);
  if (it == d.end()) return fallback;
  if (!it->is_number())
    throw std::runtime_error("UI element '" + d.value("name", std::string()) + "': '" + key +
                             "' must be a number");
  return it->get<float>();
}

template <typename T>
T Choice(const nlohmann::json& d, const char* key, const char* what,
         std::initializer_list<std::pair<const char*, T>> choices) {
  // An absent key takes the first choice in the list, so the order at the call sets the default:
  // "left" for "align", "common" for "mode".
  std::string value = d.value(key, std::string(choices.begin()->first));
  for (const auto& [name, choice] : choices)
    if (value == name) return choice;
  throw std::runtime_error(std::string("unknown ") + what + " '" + value + "'");
}

}  // namespace

namespace {

// An element description: the keys every element may hold, then those of its type.
void CheckElement(const nlohmann::json& d, const std::string& path,
                  std::vector<engine::SchemaIssue>& issues) {
  using engine::Schema;
  // The rule tables are static, built on the first call and reused after it. The "children" and
  // "item" rules refer back to CheckElement, which is how nested descriptions get checked.
  static const Schema::Rule number = Schema::Number(), text = Schema::String(), flag = Schema::Boolean();
  static const Schema track =
      Schema().Key("target", text).Key("property", text).Key("keys", Schema::ArrayOf(Schema::Numbers(2)));
  static const Schema transition =
      Schema().Key("tracks", Schema::ArrayOf(Schema::Object(track))).Key("loop", flag);
  static const Schema transitions = Schema().AnyKey(Schema::Object(transition));
  static const std::vector<std::pair<std::string, Schema::Rule>> common = {
      {"name", text},
      {"type", text},
      {"x", number},
      {"y", number},
      {"width", number},
      {"height", number},
      {"visible", flag},
      {"touchable", flag},
      {"alpha", number},
      {"scaleX", number},
      {"scaleY", number},
      {"rotation", number},
      {"pivotX", number},
      {"pivotY", number},
      {"fill", text},
      {"color", text},
      {"atlas", text},
      {"sprite", text},
      {"slice", Schema::Numbers(4)},
      {"text", text},
      {"font", text},
      {"fontSize", number},
      {"align", text},
      {"verticalAlign", text},
      {"wrap", flag},
      {"transitions", Schema::Object(transitions)},
      {"children", Schema::ArrayOf(&CheckElement)}};
  // The types with no keys of their own must still be listed, since a type missing from this map
  // is reported as unknown.
  static const std::map<std::string, std::vector<std::pair<std::string, Schema::Rule>>> byType = {
      {"panel", {}},
      {"text", {}},
      {"image", {}},
      {"rect", {}},
      {"slider", {{"min", number}, {"max", number}, {"value", number}, {"barColor", text}}},
      {"button", {{"mode", text}, {"sound", text}}},
      {"input", {{"maxLength", number}}},
      {"loader", {{"url", text}}},
      {"scroll", {{"bounce", flag}}},
      {"list",
       {{"item", Schema::Either(text, &CheckElement)},
        {"itemHeight", number},
        {"spacing", number},
        {"virtual", flag},
        {"numItems", number},
        {"bounce", flag}}},
  };
  if (!d.is_object()) {
    issues.push_back({path, "a UI element must be a JSON object, not " + d.dump()});
    return;
  }
  std::string type = "panel";
  // A "type" that isn't a string leaves the panel default in place here; the common rule for that
  // key deals with it below.
  if (auto given = d.find("type"); given != d.end() && given->is_string()) type = given->get<std::string>();
  auto own = byType.find(type);
  // Without a known type there is no telling which keys belong, so the check ends with this one
  // issue and a hint drawn from the known names.
  if (own == byType.end()) {
    std::vector<std::string> types;
    for (const auto& [name, keys] : byType) types.push_back(name);
    issues.push_back(
        {path + ".type", "unknown UI element type \"" + type + "\"" + Schema::Hint(type, types)});
    return;
  }
  Schema schema;
  for (const auto& [key, rule] : common) schema.Key(key, rule);
  for (const auto& [key, rule] : own->second) schema.Key(key, rule);
  schema.Check(d, path, issues);
}

}  // namespace

engine::Schema::Rule Element::DescriptionRule() {
  return &CheckElement;
}

std::shared_ptr<Element> Element::FromDescription(const nlohmann::json& d) {
  if (!d.is_object()) throw std::runtime_error("a UI element must be a JSON object");
  // Counts through loaders and lists too, whose components are made inside this call.
  static int nesting = 0;
  // Compared before the increment, so the count holds only the calls still in progress.
  if (nesting >= Packages::kMaxNesting)
    Packages::FailNesting("nests elements deeper than " + std::to_string(Packages::kMaxNesting));
  ++nesting;
  // Lowers the count on every way out, exceptions included; otherwise one bad description would
  // use up a level for good.
  struct Made {
    ~Made() { --nesting; }
  } made;
  std::string type = d.value("type", std::string("panel"));
  std::shared_ptr<Element> element;
  if (type == "slider") {
    auto slider = std::make_shared<Slider>();
    slider->min = d.value("min", 0.0);
    slider->max = d.value("max", 100.0);
    if (!(slider->min <= slider->max))
      throw std::runtime_error("slider '" + d.value("name", std::string()) + "' has min above max");
    // Comes after min and max because SetValue clamps to them: a value of 50 in a range from 10 to
    // 20 becomes 20. Without a value the slider starts at min.
    slider->SetValue(d.value("value", slider->min));
    slider->barColor = ColorField(d, "barColor", slider->barColor);
    element = slider;
  } else if (type == "button") {
    auto button = std::make_shared<Button>();
    button->mode = Choice<Button::Mode>(
        d, "mode", "button mode",
        {{"common", Button::Mode::Common}, {"check", Button::Mode::Check}, {"radio", Button::Mode::Radio}});
    button->sound = d.value("sound", std::string());
    if (auto page = d.find("page"); page != d.end()) {
      const std::string relation = page->get<std::string>();
      const size_t slash = relation.find('/');
      // Both sides of the slash must be non-empty. Only the first slash splits, so "tabs/shop/new"
      // means page "shop/new" of controller "tabs".
      if (slash == std::string::npos || slash == 0 || slash + 1 == relation.size())
        throw std::runtime_error("'page' must be \"controller/page\", not '" + relation + "'");
      button->pageController = relation.substr(0, slash);
      button->page = relation.substr(slash + 1);
    }
    element = button;
  } else if (type == "input") {
    element = std::make_shared<TextInput>();
  } else if (type == "loader") {
    element = std::make_shared<Loader>();
  } else if (type == "scroll") {
    element = std::make_shared<ScrollPane>();
  } else if (type == "list") {
    element = std::make_shared<ListView>();
  } else if (type == "panel" || type == "text" || type == "image" || type == "rect") {
    element = std::make_shared<Element>();
  } else {
    throw std::runtime_error("unknown UI element type '" + type + "'");
  }
  element->name_ = d.value("name", std::string());
  element->x = d.value("x", 0.0f);
  element->y = d.value("y", 0.0f);
  element->width = d.value("width", 0.0f);
  element->height = d.value("height", 0.0f);
  element->visible = d.value("visible", true);
  element->touchable = d.value("touchable", false);
  element->alpha = d.value("alpha", 1.0f);
  element->scaleX = NumberField(d, "scaleX", 1);
  element->scaleY = NumberField(d, "scaleY", 1);
  element->rotation = NumberField(d, "rotation", 0);
  // Rethrown as the runtime_error that other mistakes in a description raise, so callers needn't
  // catch a second type.
  try {
    element->SetPivot(NumberField(d, "pivotX", 0), NumberField(d, "pivotY", 0));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  element->fill = ColorField(d, "fill", element->fill);
  element->color = ColorField(d, "color", element->color);
  element->atlas = d.value("atlas", std::string());
  element->sprite = d.value("sprite", std::string());
  if (auto slice = d.find("slice"); slice != d.end()) {
    auto insets = slice->get<std::vector<float>>();
    // The copy below writes as many values as it is given, so the count has to be checked first.
    if (insets.size() != 4) throw std::runtime_error("'slice' needs four insets: left, top, right, bottom");
    std::copy(insets.begin(), insets.end(), element->slice);
  }
  element->text = d.value("text", std::string());
  element->font = d.value("font", std::string());
  element->fontSize = d.value("fontSize", 24.0f);
  if (!(element->fontSize > 0)) throw std::runtime_error("'fontSize' must be above 0");
  element->align = Choice<TextAlign>(
      d, "align", "text alignment",
      {{"left", TextAlign::Left}, {"center", TextAlign::Center}, {"right", TextAlign::Right}});
  element->verticalAlign = Choice<VerticalAlign>(
      d, "verticalAlign", "vertical alignment",
      {{"top", VerticalAlign::Top}, {"middle", VerticalAlign::Middle}, {"bottom", VerticalAlign::Bottom}});
  element->wrap = d.value("wrap", false);
  // Runs when the common fields are set but before transitions, children and page controllers
  // exist, so it can rely on the size and not on the subtree.
  element->Configure(d);
  if (auto transitions = d.find("transitions"); transitions != d.end())
    for (const auto& [name, transition] : transitions->items())
      element->AddTransition(Transition::FromDescription(name, transition));
  if (auto shown = d.find("showOn"); shown != d.end())
    element->showOn = shown->get<std::map<std::string, std::vector<std::string>>>();
  if (auto children = d.find("children"); children != d.end())
    for (const auto& child : *children) element->AddChild(FromDescription(child));
  // Comes last so that each controller's first Apply finds the children in place. Controllers
  // inside the children have already been applied by then, during the recursive calls.
  if (auto pages = d.find("pages"); pages != d.end())
    for (const auto& [name, list] : pages->items()) {
      element->pageControllers.push_back(
          std::make_shared<PageController>(*element, name, list.get<std::vector<std::string>>()));
      element->pageControllers.back()->Apply();
    }
  return element;
}

}  // namespace ui
