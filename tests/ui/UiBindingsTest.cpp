// The UI package as scripts use it: windows from packages, listeners with bubbling and
// stopping, list item renderers, transitions by name, timers, tween shortcuts on elements, and
// clear errors for misuse.

#include <gtest/gtest.h>

#include "assets/UtilsBindings.h"
#include "engine/Resources.h"
#include "script/engine/EngineBindings.h"
#include "support/LogCapture.h"
#include "support/LuaTest.h"
#include "tween/Controller.h"
#include "tween/TweenBindings.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/Timers.h"
#include "ui/UiBindings.h"

namespace {

// Runs Lua scripts against the bound UI while the C++ side plays the user and the frame loop, then
// reads the results back from the script. The fixture binds the engine, tween, UI and utility
// packages into one Lua state and shows a scripted panel. Scripts leave their results in globals
// such as log, pane and rows, which later Run and Eval calls share. Pointer calls on the stage
// raise events, Stage::Update moves timers and transitions, and the tween controller is advanced
// by hand.
class UiBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    ui::Root::Reset();
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
    BindEngine(lua);
    BindTween(lua);
    ui::BindUi(lua);
    BindUtils(lua);
    // These are globals on purpose: a Lua local ends with its chunk, and the tests use log, window
    // and pane from separate chunks. The bindings come first because this script already needs
    // CS.UI.
    Run(R"(
      log = {}
      CS.UI.Packages.Add("GUI/Scripted")
      window = CS.UI.Window()
      window.contentPane = CS.UI.Packages.CreateObject("Scripted", "Panel")
      window:Show()
      pane = window.contentPane)");
  }
  void TearDown() override {
    // Script references go first and are collected, then tweens, then the root. The Lua state
    // comes last, since callbacks held by tweens and elements are functions that live in it. The
    // zero advance lets the controller work through the kills without moving time.
    Run("window = nil pane = nil tabs = nil collectgarbage()");
    tween::Controller::Instance().KillAll();
    tween::Controller::Instance().Advance(0, 0);
    ui::Root::Reset();
    LuaTest::TearDown();
  }
};

TEST_F(UiBindingsTest, ListenersHearBubblingEventsUntilAScriptStopsThem) {
  Run(R"(
    local ok = pane:GetChild("ok")
    ok:On("click", function(e) log[#log + 1] = "ok " .. e.type .. " " .. e.target.name end)
    stopper = pane:On("click", function(e) log[#log + 1] = "pane " .. e.currentTarget.name e:StopPropagation() end)
    CS.UI.Button.Of(ok):AddClick(function() log[#log + 1] = "button" end))");
  ui::Stage::PointerDown(20, 20);
  ui::Stage::PointerUp(20, 20);
  // The button's own click callback runs before the listeners although it was added last. The
  // event then bubbles from "ok" to the pane, where currentTarget is the pane.
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "button, ok click ok, pane Panel");
  EXPECT_TRUE(Eval<bool>("CS.UI.Root.touchOverUI"));
  Run("pane:Off(stopper)");
  // Of gives nil, not an error, when the element is of another type: "ok" is a button, so it is no
  // slider.
  EXPECT_EQ(Eval<bool>("CS.UI.Slider.Of(pane:GetChild('ok')) == nil"), true);
}

TEST_F(UiBindingsTest, ListsTransitionsAndTimersRunScriptFunctions) {
  Run(R"(
    rows = CS.UI.List.Of(pane:GetChild("rows"))
    rows.itemRenderer = function(index, item) item.text = "row " .. index end
    rows.numItems = 50
    rows:ScrollToItem(20)
    pane:PlayTransition("fade", function() log[#log + 1] = "faded" end)
    ticks = 0
    timer = CS.UI.Timers.Add(0.1, 2, function() ticks = ticks + 1 end))");
  EXPECT_EQ(Eval<std::string>("rows:ItemAt(20).text"), "row 20");
  // The list is virtual, so row 0, scrolled out of view, has no element at all.
  EXPECT_TRUE(Eval<bool>("rows:ItemAt(0) == nil"));
  // Rows are 25 high and the list 100, so row 20 spans 500 to 525. Scrolling stops as soon as the
  // row is fully in view, at its lower edge: 525 - 100 = 425.
  EXPECT_FLOAT_EQ(Eval<float>("rows.scrollY"), 425);
  // Six frames of 0.1 s leave the timer time for more than its two ticks, so the count of 2 shows
  // that it stopped and removed itself. The fade ends in the same time and reports once.
  for (int frame = 0; frame < 6; ++frame) ui::Stage::Update(0.1f);
  EXPECT_EQ(Eval<int>("ticks"), 2);
  EXPECT_FALSE(Eval<bool>("CS.UI.Timers.Exists(timer)"));
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "faded");
  EXPECT_FLOAT_EQ(Eval<float>("pane.alpha"), 0);
}

TEST_F(UiBindingsTest, ScriptsScaleTurnAndPivotAnElementThatIsThenHitWhereItIsDrawn) {
  // The 80x40 button at (10, 10), doubled about its centre, covers (-30, -10) to (130, 70)
  // (the list, on top of it, starts at x 100).
  Run(R"(
    ok = pane:GetChild("ok")
    ok:SetPivot(0.5, 0.5)
    ok:SetScale(2, 2)
    clicks = 0
    CS.UI.Button.Of(ok):AddClick(function() clicks = clicks + 1 end))");
  EXPECT_FLOAT_EQ(Eval<float>("ok.pivotX"), 0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("ok.scaleY"), 2);
  // The point is outside the unscaled button, which ends at (90, 50), and left of the list, so a
  // hit here proves that the scale counts.
  ui::Stage::PointerDown(95, 65);
  ui::Stage::PointerUp(95, 65);
  EXPECT_EQ(Eval<int>("clicks"), 1);
  // A quarter turn about the same centre: 80 wide and 160 high, (10, -50) to (90, 110).
  Run("ok.rotation = 90 ok.pivotY = 0.5");
  ui::Stage::PointerDown(95, 65);
  ui::Stage::PointerUp(95, 65);
  EXPECT_EQ(Eval<int>("clicks"), 1) << "outside the turned button";
  EXPECT_FALSE(Eval<bool>("CS.UI.Root.touchOverUI"));
  // y 105 is below the unturned button's edge at 70 and within the turned one's at 110, so this
  // click lands only if the rotation is part of the hit test.
  ui::Stage::PointerDown(85, 105);
  ui::Stage::PointerUp(85, 105);
  EXPECT_EQ(Eval<int>("clicks"), 2);
  EXPECT_TRUE(Eval<bool>("CS.UI.Root.touchOverUI"));
}

TEST_F(UiBindingsTest, TheFocusUtilitiesMoveARealPane) {
  Run(R"(
    rows = CS.UI.List.Of(pane:GetChild("rows"))
    rows.numItems = 50
    rows:ScrollToItem(20) -- a virtual list makes its rows once they are in view
    -- Row 20 spans 500..525: its top goes 10 units above the middle of the 100 high list.
    CS.Utils.FocusItemInScrollY(rows:ItemAt(20), rows, rows, 10))");
  // The middle of the list is at 50 and 10 units above it is 40, so the row's top at 500 needs a
  // scroll of 500 - 40 = 460.
  EXPECT_FLOAT_EQ(Eval<float>("rows.scrollY"), 460);
  EXPECT_NE(
      ErrorOf("CS.Utils.FocusItemInScrollY(rows:ItemAt(20), pane, rows, 0)").find("not in the scroll pane"),
      std::string::npos);
}

// A button with a related page selects it after the click hook; elements that name the
// controller show on their pages only; a check button changes its state instead.
TEST_F(UiBindingsTest, PageControllersSwitchOnAButtonsRelatedPage) {
  // The hook is static and captures this fixture, so it has to be cleared again below before the
  // fixture goes.
  ui::Button::clickHook = [this] {
    lua.Run("log[#log + 1] = 'hook ' .. tabs:GetController('tab').selectedPage", "hook");
  };
  Run(R"(
    tabs = CS.UI.Packages.CreateObject("Scripted", "Tabs")
    local tab = tabs:GetController("tab")
    tab:AddChanged(function() log[#log + 1] = "changed " .. tab.selectedPage end)
    local function shown() return tostring(tabs:GetChild("mapView").visible) .. tostring(tabs:GetChild("trainList").visible) end
    log[#log + 1] = tab.selectedPage .. " " .. tab.selectedIndex .. " " .. tab.pageCount .. " " .. shown()
    local go = CS.UI.Button.Of(tabs:GetChild("toTrains"))
    log[#log + 1] = go.pageController .. "/" .. go.page
    go:Click()
    log[#log + 1] = shown()
    CS.UI.Button.Of(tabs:GetChild("toggle")):Click()
    log[#log + 1] = tab.selectedPage .. " " .. tostring(CS.UI.Button.Of(tabs:GetChild("toggle")).selected)
    tab.selectedIndex = 0
    log[#log + 1] = shown() .. " " .. tab:GetPageName(2) .. " " .. tostring(tabs:GetController("none"))
  )");
  ui::Button::clickHook = nullptr;
  // "hook map" ahead of "changed trains" shows that the hook still sees the old page. The check
  // button runs the hook too, but changes its selected state and leaves the page alone. Setting
  // selectedIndex from the script switches the page without a hook. The pages are map, trains and
  // shop at 0 to 2, so index 3 below is the first one refused.
  EXPECT_EQ(
      Eval<std::string>("table.concat(log, ' | ')"),
      "map 0 3 truefalse | tab/trains | hook map | changed trains | falsetrue | hook trains | trains true | "
      "changed map | truefalse shop nil");
  EXPECT_NE(ErrorOf("tabs:GetController('tab').selectedPage = 'depot'")
                .find("page controller 'tab' has no page 'depot'"),
            std::string::npos);
  EXPECT_NE(ErrorOf("tabs:GetController('tab').selectedIndex = 3").find("has no page 3 (it has 3)"),
            std::string::npos);
}

TEST_F(UiBindingsTest, ElementsPrintTheirClassAndName) {
  EXPECT_EQ(Eval<std::string>("tostring(pane)"), "UI.Element(" + Eval<std::string>("pane.name") + ")");
}

TEST_F(UiBindingsTest, MisuseIsAScriptErrorThatSaysWhatIsWrong) {
  struct Case {
    const char* code;
    const char* message;
  };
  // Errors raised in C++ have to arrive as Lua errors with their text kept. The pivot is checked
  // both through SetPivot and through the plain property, once above the range and once below it.
  const Case cases[] = {
      {"pane:PlayTransition('spin')", "has no transition 'spin'"},
      {"pane:On('tap', function() end)", "unknown UI event 'tap'"},
      {"CS.UI.List.Of(pane:GetChild('rows')):ScrollToItem(3)", "has no item 3"},
      {"CS.UI.Packages.CreateObject('Scripted', 'Nothing')", "has no component 'Nothing'"},
      {"pane:SetFill('red')", "'red' is not a colour"},
      {"CS.UI.Timers.Add(-1, 1, function() end)", "interval must not be negative"},
      {"pane:SetPivot(0.5, 2)", "a pivot is a share of the size, from 0 to 1"},
      {"pane.pivotX = -0.1", "a pivot is a share of the size, from 0 to 1"},
  };
  for (const auto& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(UiBindingsTest, TweenShortcutsOnElementsReachHalfwayAndTheEndAndDieWithTheElement) {
  auto step = [](float seconds) { tween::Controller::Instance().Advance(seconds, seconds); };
  Run(R"(
    ok = pane:GetChild("ok")
    ok:TweenMove(110, 60, 1):SetEase("Linear")
    ok:TweenSize(160, 20, 1):SetEase("Linear")
    ok:TweenFade(0, 1):SetEase("Linear")
    ok:TweenColor("#000000", 1):SetEase("Linear")
    ok:TweenFontSize(48, 1):SetEase("Linear")
    ok:SetScale(1, 2)
    ok:TweenScale(3, 0, 1):SetEase("Linear")
    ok:TweenRotate(-90, 1):SetEase("Linear"))");
  // Seven calls make seven tweens: a move, size or scale counts as one although it changes two
  // values.
  EXPECT_EQ(Eval<int>("#CS.Tween.Controller.TweensByTarget(ok)"), 7);
  // With linear easing half the time is half the way: x goes from 10 to 110 and stands at 60,
  // height from 40 to 20 at 30, scaleY from 2 to 0 at 1. The second half ends each tween, and the
  // controller drops them in that same step.
  step(0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("ok.x"), 60);
  EXPECT_FLOAT_EQ(Eval<float>("ok.y"), 35);
  EXPECT_FLOAT_EQ(Eval<float>("ok.width"), 120);
  EXPECT_FLOAT_EQ(Eval<float>("ok.height"), 30);
  EXPECT_FLOAT_EQ(Eval<float>("ok.alpha"), 0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("ok.fontSize"), 36);
  EXPECT_FLOAT_EQ(Eval<float>("ok.scaleX"), 2);
  EXPECT_FLOAT_EQ(Eval<float>("ok.scaleY"), 1);
  EXPECT_FLOAT_EQ(Eval<float>("ok.rotation"), -45);
  step(0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("ok.x"), 110);
  EXPECT_FLOAT_EQ(Eval<float>("ok.height"), 20);
  EXPECT_FLOAT_EQ(Eval<float>("ok.alpha"), 0);
  EXPECT_FLOAT_EQ(Eval<float>("ok.fontSize"), 48);
  EXPECT_FLOAT_EQ(Eval<float>("ok.scaleX"), 3);
  EXPECT_FLOAT_EQ(Eval<float>("ok.scaleY"), 0);
  EXPECT_FLOAT_EQ(Eval<float>("ok.rotation"), -90);
  EXPECT_EQ(tween::Controller::Instance().ActiveCount(), 0);

  // The button's colour, and a kill by target that leaves other elements' tweens be.
  Run(R"(
    ok:TweenColor(CS.Engine.Color(1, 0, 0, 1), 1)
    ok:TweenFade(1, 1)
    pane:TweenFade(0.5, 1))");
  // KillTarget returns how many tweens it ended, here the colour and the fade; the one still
  // playing is the pane's.
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.KillTarget(ok)"), 2);
  EXPECT_EQ(Eval<int>("CS.Tween.Controller.playingCount"), 1);

  // The pane goes (disposed with its window) in the middle of its fade: the tween dies.
  Run(R"(
    kills = 0
    local fade = CS.Tween.Controller.TweensByTarget(pane)[1]
    fade:OnKill(function() kills = kills + 1 end)
    pane:GetChild("rows"):TweenMove(0, 0, 1)
    window:Dispose()
    window = nil pane = nil ok = nil
    collectgarbage())");
  // The script has let go of the window, pane and button, so the tweens must end by themselves
  // instead of writing to elements that are gone. Two steps with a single kill show that the
  // callback does not repeat, and the count of 0 covers the tween on the child list too.
  step(0.1f);
  step(0.1f);
  EXPECT_EQ(Eval<int>("kills"), 1);
  EXPECT_EQ(tween::Controller::Instance().ActiveCount(), 0);
}

}  // namespace
