// The stage: hit tests over shown and modal windows, the touch-over-UI flag, bubbling and
// stopping of events, clicks, roll over and out, and keyboard text reaching a focused input.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/Element.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/TextInput.h"

namespace {

class StageTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::Root::Reset(); }
  void TearDown() override { ui::Root::Reset(); }

  // A window of 400x300 at the root's corner: a panel that takes touches holding a button, a
  // text that lets touches through, and an input.
  std::unique_ptr<ui::Window> Show(bool modal = false) {
    auto window = std::make_unique<ui::Window>();
    window->contentPane = ui::Element::FromDescription(nlohmann::json::parse(R"({
      "name": "panel", "width": 400, "height": 300, "children": [
        { "name": "card", "x": 100, "y": 100, "width": 200, "height": 100, "touchable": true, "children": [
          { "name": "ok", "type": "button", "x": 10, "y": 10, "width": 50, "height": 30 },
          { "name": "label", "type": "text", "x": 100, "y": 10, "width": 50, "height": 30 } ] },
        { "name": "name", "type": "input", "x": 0, "y": 250, "width": 200, "height": 40, "maxLength": 4 } ] })"));
    window->modal = modal;
    window->Show();
    return window;
  }

  std::vector<std::string> log;
  void Record(ui::Element* e, ui::EventType type, const char* what) {
    e->AddListener(type, [this, e, what](ui::Event& ev) {
      log.push_back(e->Name() + " " + what + " from " + ev.target->Name());
    });
  }
};

TEST_F(StageTest, HitTestsFindTheDeepestTouchableElement) {
  auto window = Show();
  struct Case {
    float x, y;
    const char* hit;  // nullptr: nothing
    bool overUi;
  };
  const Case cases[] = {
      {115, 115, "ok", true},      // the button
      {205, 115, "card", true},    // the text lets touches through to its touchable parent
      {50, 50, nullptr, false},    // the panel does not take touches: the map gets them
      {10, 260, "name", true},     // the input
      {500, 500, nullptr, false},  // outside every window
  };
  for (const auto& c : cases) {
    ui::Stage::Hit hit = ui::Stage::HitTest(c.x, c.y);
    EXPECT_EQ(hit.element ? hit.element->Name() : std::string("none"), c.hit ? c.hit : "none")
        << c.x << "," << c.y;
    EXPECT_EQ(hit.overUi, c.overUi) << c.x << "," << c.y;
    ui::Stage::PointerDown(c.x, c.y);
    EXPECT_EQ(ui::Root::touchOverUI, c.overUi);
    ui::Stage::PointerUp(c.x, c.y);
  }
}

TEST_F(StageTest, AModalWindowHidesTheWindowsBelowIt) {
  auto below = Show();
  auto modal = std::make_unique<ui::Window>();
  modal->contentPane = ui::Element::FromDescription(nlohmann::json::parse(
      R"({ "name": "dialog", "x": 500, "y": 0, "width": 100, "height": 100, "touchable": true })"));
  modal->modal = true;
  modal->Show();
  EXPECT_EQ(ui::Stage::HitTest(510, 10).element, modal->contentPane.get());
  ui::Stage::Hit blocked = ui::Stage::HitTest(115, 115);  // the button below the modal layer
  EXPECT_EQ(blocked.element, nullptr);
  EXPECT_TRUE(blocked.overUi);
  modal->Hide();
  EXPECT_EQ(ui::Stage::HitTest(115, 115).element->Name(), "ok");
}

TEST_F(StageTest, EventsBubbleUntilStoppedAndClickTheButton) {
  auto window = Show();
  ui::Element* ok = window->contentPane->FindPath("card/ok");
  ui::Element* card = window->contentPane->GetChild("card");
  int clicks = 0;
  static_cast<ui::Button*>(ok)->onClick.push_back([&clicks] { ++clicks; });
  for (ui::Element* e : {ok, card, window->contentPane.get()}) {
    Record(e, ui::EventType::TouchBegin, "touchBegin");
    Record(e, ui::EventType::Click, "click");
  }
  ui::Stage::PointerDown(115, 115);
  ui::Stage::PointerUp(117, 116);
  EXPECT_EQ(log, (std::vector<std::string>{"ok touchBegin from ok", "card touchBegin from ok",
                                           "panel touchBegin from ok", "ok click from ok",
                                           "card click from ok", "panel click from ok"}));
  EXPECT_EQ(clicks, 1);

  log.clear();
  card->AddListener(ui::EventType::Click, [](ui::Event& e) { e.StopPropagation(); });
  ui::Stage::PointerDown(115, 115);
  ui::Stage::PointerUp(115, 115);
  EXPECT_EQ(log.back(), "card click from ok");  // the panel no longer hears clicks

  // A release away from the press, or after a drag, is no click.
  log.clear();
  ui::Stage::PointerDown(115, 115);
  ui::Stage::PointerMove(150, 115);
  ui::Stage::PointerUp(115, 115);
  EXPECT_EQ(clicks, 2);
  ui::Stage::PointerDown(115, 115);
  ui::Stage::PointerUp(205, 115);
  EXPECT_EQ(clicks, 2);
}

TEST_F(StageTest, RollOverAndOutFollowThePointerWithoutBubbling) {
  auto window = Show();
  ui::Element* ok = window->contentPane->FindPath("card/ok");
  ui::Element* card = window->contentPane->GetChild("card");
  for (ui::Element* e : {ok, card}) {
    Record(e, ui::EventType::RollOver, "over");
    Record(e, ui::EventType::RollOut, "out");
  }
  ui::Stage::PointerMove(205, 115);
  ui::Stage::PointerMove(115, 115);
  ui::Stage::PointerMove(116, 115);
  ui::Stage::PointerMove(50, 50);
  EXPECT_EQ(log, (std::vector<std::string>{"card over from card", "card out from card", "ok over from ok",
                                           "ok out from ok"}));
}

TEST_F(StageTest, KeyboardTextGoesToTheFocusedInput) {
  auto window = Show();
  auto* input = static_cast<ui::TextInput*>(window->contentPane->GetChild("name"));
  int submits = 0;
  input->onSubmit.push_back([&submits] { ++submits; });
  ui::Stage::TypeText("ignored");  // nothing has the focus yet
  EXPECT_EQ(input->text, "");
  ui::Stage::PointerDown(10, 260);
  ui::Stage::PointerUp(10, 260);
  EXPECT_EQ(ui::Stage::Focus(), input);
  ui::Stage::TypeText("中央");
  ui::Stage::TypeText("站abc");  // cut at four characters
  EXPECT_EQ(input->text, "中央站a");
  ui::Stage::KeyDown("Backspace");
  ui::Stage::KeyDown("Backspace");
  EXPECT_EQ(input->text, "中央");
  ui::Stage::KeyDown("Return");
  EXPECT_EQ(submits, 1);
  ui::Stage::PointerDown(50, 50);  // a touch elsewhere takes the focus away
  EXPECT_EQ(ui::Stage::Focus(), nullptr);
  ui::Stage::TypeText("x");
  EXPECT_EQ(input->text, "中央");
}

}  // namespace
