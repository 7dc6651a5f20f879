// The UI package as scripts use it: windows from packages, listeners with bubbling and
// stopping, list item renderers, transitions by name, timers, and clear errors for misuse.

#include <gtest/gtest.h>

#include "assets/UtilsBindings.h"
#include "engine/Resources.h"
#include "support/LuaTest.h"
#include "ui/Package.h"
#include "ui/Stage.h"
#include "ui/Timers.h"
#include "ui/UiBindings.h"

namespace {

class UiBindingsTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    ui::Root::Reset();
    engine::Resources::SetFolder(VELMORA_TEST_DATA);
    ui::BindUi(lua);
    BindUtils(lua);
    Run(R"(
      log = {}
      CS.UI.Packages.Add("GUI/Scripted")
      window = CS.UI.Window()
      window.contentPane = CS.UI.Packages.CreateObject("Scripted", "Panel")
      window:Show()
      pane = window.contentPane)");
  }
  void TearDown() override {
    Run("window = nil pane = nil collectgarbage()");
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
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "button, ok click ok, pane Panel");
  EXPECT_TRUE(Eval<bool>("CS.UI.Root.touchOverUI"));
  Run("pane:Off(stopper)");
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
  EXPECT_TRUE(Eval<bool>("rows:ItemAt(0) == nil"));
  EXPECT_FLOAT_EQ(Eval<float>("rows.scrollY"), 425);
  for (int frame = 0; frame < 6; ++frame) ui::Stage::Update(0.1f);
  EXPECT_EQ(Eval<int>("ticks"), 2);
  EXPECT_FALSE(Eval<bool>("CS.UI.Timers.Exists(timer)"));
  EXPECT_EQ(Eval<std::string>("table.concat(log, ', ')"), "faded");
  EXPECT_FLOAT_EQ(Eval<float>("pane.alpha"), 0);
}

TEST_F(UiBindingsTest, TheFocusUtilitiesMoveARealPane) {
  Run(R"(
    rows = CS.UI.List.Of(pane:GetChild("rows"))
    rows.numItems = 50
    rows:ScrollToItem(20) -- a virtual list makes its rows once they are in view
    -- Row 20 spans 500..525: its top goes 10 units above the middle of the 100 high list.
    CS.Utils.FocusItemInScrollY(rows:ItemAt(20), rows, rows, 10))");
  EXPECT_FLOAT_EQ(Eval<float>("rows.scrollY"), 460);
  EXPECT_NE(
      ErrorOf("CS.Utils.FocusItemInScrollY(rows:ItemAt(20), pane, rows, 0)").find("not in the scroll pane"),
      std::string::npos);
}

TEST_F(UiBindingsTest, MisuseIsAScriptErrorThatSaysWhatIsWrong) {
  struct Case {
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"pane:PlayTransition('spin')", "has no transition 'spin'"},
      {"pane:On('tap', function() end)", "unknown UI event 'tap'"},
      {"CS.UI.List.Of(pane:GetChild('rows')):ScrollToItem(3)", "has no item 3"},
      {"CS.UI.Packages.CreateObject('Scripted', 'Nothing')", "has no component 'Nothing'"},
      {"pane:SetFill('red')", "'red' is not a colour"},
      {"CS.UI.Timers.Add(-1, 1, function() end)", "interval must not be negative"},
  };
  for (const auto& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code;
}

}  // namespace
