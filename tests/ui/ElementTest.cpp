// UI elements: lookup by path, hit testing (also of scaled and turned elements), the composed
// transforms of a tree, slider clamping and the order of a button click.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/Element.h"

namespace {

// Builds small element trees from JSON and checks what they answer: lookups, hits, mapped points,
// slider values and the calls of a click. Tree() and Pair hand out a fresh tree each time, because
// tests hide, scale and turn its elements. In Tree() the name a occurs twice, and top, b and the
// first a overlap: top covers 0 to 20 on both axes, b 15 to 25 and a 10 to 60. The button tests
// write every call into one list, so that the order across hooks and listeners can be compared.
std::shared_ptr<ui::Element> Tree() {
  return ui::Element::FromDescription(nlohmann::json::parse(R"({ "name": "root", "width": 100, "height": 100,
    "children": [
      { "name": "a", "x": 10, "y": 10, "width": 50, "height": 50, "children": [
        { "name": "b", "type": "button", "x": 5, "y": 5, "width": 10, "height": 10 } ] },
      { "name": "a", "type": "text" },
      { "name": "top", "type": "image", "x": 0, "y": 0, "width": 20, "height": 20 } ] })"));
}

TEST(ElementTest, PathsWalkChildNames) {
  auto root = Tree();
  struct Case {
    const char* path;
    const char* found;
  };
  // Each step looks only among direct children, so b is not found from the root, and a path with
  // one missing step finds nothing; an empty path is the element itself.
  const Case cases[] = {
      {"", "root"},   {"a", "a"},         {"a/b", "b"},     {"top", "top"},
      {"b", nullptr}, {"a/b/c", nullptr}, {"x/b", nullptr},
  };
  for (const auto& c : cases) {
    ui::Element* e = root->FindPath(c.path);
    if (!c.found) {
      EXPECT_EQ(e, nullptr) << c.path;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.path;
    EXPECT_EQ(e->Name(), c.found);
  }
  // The first child of a name wins; parents are set.
  EXPECT_EQ(root->GetChild("a"), root->Children()[0].get());
  EXPECT_EQ(root->FindPath("a/b")->Parent(), root->GetChild("a"));
}

TEST(ElementTest, HitTestFindsTheTopmostVisibleElement) {
  auto root = Tree();
  EXPECT_EQ(root->HitTest(16, 16)->Name(), "top") << "later children lie on top";
  EXPECT_EQ(root->HitTest(22, 22)->Name(), "b");
  EXPECT_EQ(root->HitTest(40, 40)->Name(), "a");
  EXPECT_EQ(root->HitTest(90, 90)->Name(), "root");
  EXPECT_EQ(root->HitTest(100, 50), nullptr) << "the right edge is outside";
  EXPECT_EQ(root->HitTest(-1, 50), nullptr);
  root->GetChild("top")->visible = false;
  EXPECT_EQ(root->HitTest(16, 16)->Name(), "b");
  root->visible = false;
  EXPECT_EQ(root->HitTest(16, 16), nullptr);
}

// A parent of 200x100 at (100, 50) holding a child of 40x20 at (10, 20).
struct Pair {
  std::shared_ptr<ui::Element> parent = ui::Element::FromDescription(nlohmann::json::parse(R"({
    "x": 100, "y": 50, "width": 200, "height": 100,
    "children": [ { "name": "child", "x": 10, "y": 20, "width": 40, "height": 20 } ] })"));
  // Initialised after parent, in declaration order, and owned by it: the reference holds only
  // while parent keeps this child.
  ui::Element& child = *parent->GetChild("child");
};

TEST(ElementTransformTest, ScaleAndRotationComposeDownTheTree) {
  struct Case {
    const char* what;
    std::function<void(ui::Element& parent, ui::Element& child)> set;
    engine::Vector2 local;  // a point of the child
    engine::Vector2 root;   // where it lands
  };
  // A point passes through the child's own transform, then the parent's. With the child turned and
  // the parent stretched, (40, 0) turns to (0, 40), moves by (10, 20) to (10, 60), stretches to
  // (20, 60) and lands at (120, 110). The pivot is a fraction of the element's size and stays
  // fixed. As y points down, a clockwise quarter sends (x, y) to (-y, x).
  const Case cases[] = {
      {"moved only", [](ui::Element&, ui::Element&) {}, {0, 0}, {110, 70}},
      {"parent doubled about its centre",
       [](ui::Element& p, ui::Element&) { p.SetScale(2, 2), p.SetPivot(0.5f, 0.5f); },
       {40, 20},
       {100, 80}},
      {"parent doubled about its corner",
       [](ui::Element& p, ui::Element&) { p.SetScale(2, 2); },
       {0, 0},
       {120, 90}},
      {"parent turned a quarter clockwise about its corner",
       [](ui::Element& p, ui::Element&) { p.rotation = 90; },
       {0, 0},
       {80, 60}},
      {"child turned a quarter about its centre",
       [](ui::Element&, ui::Element& c) { c.rotation = 90, c.SetPivot(0.5f, 0.5f); },
       {0, 0},
       {140, 60}},
      {"child turned, parent stretched along x",
       [](ui::Element& p, ui::Element& c) { p.SetScale(2, 1), c.rotation = 90; },
       {40, 0},
       {120, 110}},
      {"a half turn mirrors about the pivot",
       [](ui::Element& p, ui::Element&) { p.rotation = 180, p.SetPivot(0.5f, 0.5f); },
       {0, 0},
       {290, 130}},
  };
  for (const auto& c : cases) {
    Pair tree;
    c.set(*tree.parent, tree.child);
    engine::Vector2 at = tree.child.WorldTransform().Apply(c.local);
    EXPECT_NEAR(at.x, c.root.x, 1e-3) << c.what;
    EXPECT_NEAR(at.y, c.root.y, 1e-3) << c.what;
    auto back = tree.child.ToLocal(c.root);
    ASSERT_TRUE(back) << c.what;
    EXPECT_NEAR(back->x, c.local.x, 1e-3) << c.what;
    EXPECT_NEAR(back->y, c.local.y, 1e-3) << c.what;
  }
  Pair squashed;
  // All x of the parent fall onto one line, so a root point no longer belongs to a single local
  // one and the answer is empty.
  squashed.parent->SetScale(0, 1);
  EXPECT_FALSE(squashed.child.ToLocal({110, 70})) << "a scale of 0 has no inverse";
}

TEST(ElementTransformTest, ScaledAndTurnedButtonsAreHitWhereTheyAreDrawn) {
  auto root = ui::Element::FromDescription(nlohmann::json::parse(R"({ "width": 1000, "height": 1000,
    "children": [
      { "name": "turned", "type": "button", "x": 100, "y": 100, "width": 100, "height": 40,
        "rotation": 90, "pivotX": 0.5, "pivotY": 0.5 },
      { "name": "scaled", "type": "button", "x": 300, "y": 100, "width": 100, "height": 40,
        "scaleX": 2, "scaleY": 2 },
      { "name": "flat", "type": "button", "x": 600, "y": 100, "width": 100, "height": 40, "scaleY": 0 } ] })"));
  // Turned about (150, 120): 40 wide and 100 high, (130, 70) to (170, 170). Scaled from its
  // corner: (300, 100) to (500, 180).
  struct Case {
    float x, y;
    const char* hit;  // nullptr: nothing
  };
  // The points sit close to the edges of the drawn shapes. (450, 150) is hit only if the scaled
  // size counts, as the unscaled button would end at 400 and 140. The flat button has no height
  // left and is missed even on its own line at y 100.
  const Case cases[] = {
      {150, 72, "turned"},  {150, 168, "turned"}, {131, 120, "turned"}, {169, 120, "turned"},
      {150, 68, nullptr},   {150, 172, nullptr},  {128, 120, nullptr},  {175, 120, nullptr},
      {110, 105, nullptr},  // inside the unturned rectangle only
      {301, 101, "scaled"}, {499, 179, "scaled"}, {450, 150, "scaled"}, {501, 150, nullptr},
      {450, 181, nullptr},  {650, 100, nullptr},  {650, 120, nullptr},  // squashed flat
  };
  for (const auto& c : cases) {
    // The root panel covers all these points but is not touchable, so a miss gives null here where
    // HitTest would give the root.
    ui::Element* hit = root->HitTestTouchable(c.x, c.y);
    if (!c.hit) {
      EXPECT_EQ(hit, nullptr) << c.x << "," << c.y << " hit " << (hit ? hit->Name() : "");
      continue;
    }
    ASSERT_NE(hit, nullptr) << c.x << "," << c.y;
    EXPECT_EQ(hit->Name(), c.hit) << c.x << "," << c.y;
  }
}

TEST(ElementTransformTest, AScaledSliderTakesItsValueFromWhereItIsDrawn) {
  auto root = ui::Element::FromDescription(nlohmann::json::parse(R"({ "width": 1000, "height": 1000,
    "children": [ { "name": "bar", "type": "slider", "x": 100, "y": 100, "width": 100, "height": 20,
                    "scaleX": 3 } ] })"));
  auto& bar = dynamic_cast<ui::Slider&>(*root->GetChild("bar"));
  // The press at 250 is 150 from the bar's left edge; divided by the scale of 3 it is 50 of 100,
  // the middle of the range. Without the scale, 150 would clamp to 100.
  ui::Event press{ui::EventType::TouchBegin, &bar, &bar, 250, 110, {}};
  bar.Dispatch(press);
  EXPECT_NEAR(bar.Value(), 50, 1e-3) << "the middle of a bar drawn from 100 to 400";
}

TEST(ElementTest, SliderValuesStayWithinTheRange) {
  // 80 fits the default range, so it only becomes 50 if the description's own max is in force when
  // the value is clamped.
  auto made = ui::Element::FromDescription(
      nlohmann::json::parse(R"({ "name": "bar", "type": "slider", "min": 10, "max": 50, "value": 80 })"));
  auto& bar = dynamic_cast<ui::Slider&>(*made);
  EXPECT_EQ(bar.Value(), 50) << "a description's value is clamped too";
  const struct {
    double set, shown;
  } cases[] = {{30, 30}, {10, 10}, {50, 50}, {9.99, 10}, {50.01, 50}, {-1e9, 10}, {1e9, 50}};
  for (const auto& c : cases) {
    bar.SetValue(c.set);
    EXPECT_EQ(bar.Value(), c.shown) << c.set;
  }

  ui::Slider standard;
  EXPECT_EQ(standard.Value(), 0);
  standard.SetValue(100.02);
  EXPECT_EQ(standard.Value(), 100) << "the default range is 0 to 100";
  auto plain = ui::Element::FromDescription(nlohmann::json::parse(R"({ "type": "slider", "min": 5 })"));
  EXPECT_EQ(dynamic_cast<ui::Slider&>(*plain).Value(), 5) << "without a value the slider starts at min";
}

class ButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The player and the hook are static and capture this fixture, so TearDown has to clear them
    // before a later button could call into a destroyed one.
    ui::Button::soundPlayer = [this](const std::string& sound) { calls.push_back("sound " + sound); };
    ui::Button::clickHook = [this] { calls.push_back("hook"); };
  }
  void TearDown() override {
    ui::Button::soundPlayer = nullptr;
    ui::Button::clickHook = nullptr;
  }
  // Adds its listeners to those already there, so a second call on the same button would report
  // each click twice; the table test below therefore assigns a new button for each case. The
  // change listener reads selected when called and so shows the state after the change.
  ui::Button& Make(ui::Button::Mode mode, std::string sound = "") {
    button.mode = mode;
    button.sound = std::move(sound);
    button.onChanged.push_back([this] { calls.push_back(button.selected ? "changed on" : "changed off"); });
    button.onClick.push_back([this] { calls.push_back("click 1"); });
    button.onClick.push_back([this] { calls.push_back("click 2"); });
    return button;
  }
  std::string TakeCalls() {
    std::string joined;
    for (const auto& c : calls) joined += (joined.empty() ? "" : ",") + c;
    calls.clear();
    return joined;
  }

  ui::Button button;
  std::vector<std::string> calls;
};

TEST_F(ButtonTest, AClickPlaysTheSoundThenCallsTheHookThenDoesItsOwnHandling) {
  struct Case {
    const char* what;
    ui::Button::Mode mode;
    const char* sound;
    std::vector<std::string> clicks;  // the calls of each click in turn
  };
  // A change is reported before the click listeners, and only when selected really changes: the
  // second click on a radio button leaves it on and reports just the clicks.
  const Case cases[] = {
      {"common", ui::Button::Mode::Common, "tap", {"sound tap,hook,click 1,click 2"}},
      {"common without a sound", ui::Button::Mode::Common, "", {"hook,click 1,click 2"}},
      {"check toggles",
       ui::Button::Mode::Check,
       "tap",
       {"sound tap,hook,changed on,click 1,click 2", "sound tap,hook,changed off,click 1,click 2"}},
      {"radio selects once",
       ui::Button::Mode::Radio,
       "",
       {"hook,changed on,click 1,click 2", "hook,click 1,click 2"}},
  };
  for (const auto& c : cases) {
    button = ui::Button();
    Make(c.mode, c.sound);
    for (const auto& expected : c.clicks) {
      button.Click();
      EXPECT_EQ(TakeCalls(), expected) << c.what;
    }
  }
}

TEST_F(ButtonTest, WithoutAHookOrSoundPlayerTheButtonStillDoesItsOwnHandling) {
  ui::Button::clickHook = nullptr;
  ui::Button::soundPlayer = nullptr;
  // The sound name is set but has no player, so it is passed over; toggling and listeners do not
  // depend on either hook.
  Make(ui::Button::Mode::Check, "tap").Click();
  EXPECT_TRUE(button.selected);
  EXPECT_EQ(TakeCalls(), "changed on,click 1,click 2");
}

TEST_F(ButtonTest, AListenerMayAddListenersDuringAClick) {
  Make(ui::Button::Mode::Common);
  // The list grows while Click goes through it. Only the listeners present at the start of a click
  // run, so late is first heard on the second click, which also adds another late for the third.
  // Walking the vector directly would break when push_back moves its storage.
  button.onClick.push_back([this] { button.onClick.push_back([this] { calls.push_back("late"); }); });
  button.Click();
  EXPECT_EQ(TakeCalls(), "hook,click 1,click 2");
  button.Click();
  EXPECT_EQ(TakeCalls(), "hook,click 1,click 2,late");
}

TEST(ElementDescriptionTest, FieldsAndKinds) {
  auto e = ui::Element::FromDescription(nlohmann::json::parse(
      R"({ "name": "b", "type": "button", "mode": "radio", "sound": "ding", "x": 1, "y": 2, "width": 3,
           "height": 4, "visible": false, "text": "Go" })"));
  auto* b = dynamic_cast<ui::Button*>(e.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->mode, ui::Button::Mode::Radio);
  EXPECT_EQ(b->sound, "ding");
  EXPECT_TRUE(b->Touchable());
  EXPECT_EQ(std::tuple(b->x, b->y, b->width, b->height), std::tuple(1.f, 2.f, 3.f, 4.f));
  EXPECT_FALSE(b->visible);
  EXPECT_EQ(b->text, "Go");
  for (const char* kind : {"panel", "text", "image"}) {
    // A braced list of one string-keyed pair becomes a JSON object, here one with just a type.
    auto plain = ui::Element::FromDescription({{"type", kind}});
    EXPECT_FALSE(plain->Touchable()) << kind;
  }
  EXPECT_FALSE(ui::Element::FromDescription(nlohmann::json::object())->Touchable()) << "a panel by default";
}

}  // namespace
