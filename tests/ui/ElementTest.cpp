// UI elements: lookup by path, hit testing, slider clamping and the order of a button click.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/Element.h"

namespace {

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

TEST(ElementTest, SliderValuesStayWithinTheRange) {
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
    ui::Button::soundPlayer = [this](const std::string& sound) { calls.push_back("sound " + sound); };
    ui::Button::clickHook = [this] { calls.push_back("hook"); };
  }
  void TearDown() override {
    ui::Button::soundPlayer = nullptr;
    ui::Button::clickHook = nullptr;
  }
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
  Make(ui::Button::Mode::Check, "tap").Click();
  EXPECT_TRUE(button.selected);
  EXPECT_EQ(TakeCalls(), "changed on,click 1,click 2");
}

TEST_F(ButtonTest, AListenerMayAddListenersDuringAClick) {
  Make(ui::Button::Mode::Common);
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
    auto plain = ui::Element::FromDescription({{"type", kind}});
    EXPECT_FALSE(plain->Touchable()) << kind;
  }
  EXPECT_FALSE(ui::Element::FromDescription(nlohmann::json::object())->Touchable()) << "a panel by default";
}

}  // namespace
