// The main host component on the real frame loop with a real Lua state: the script start, the
// frames forwarded after it, the pause/save/quit forwarding order, and start failures.

#include "BootGame.h"
#include "engine/SceneObject.h"
#include "script/ScriptErrors.h"

namespace boottest {
namespace {

// Every hook appends to the global `calls`; Main() first, frames with their number.
constexpr std::string_view kRecordingMain = R"(
calls = {}
local function note(s) calls[#calls + 1] = s end
function Main() note("Main@" .. CS.Engine.Time.frameCount) end
function GetContainer() return CS.Engine.SceneObject.Create("Container") end
function MainUpdate() note("update@" .. CS.Engine.Time.frameCount) end
function MainPause(p) note(p and "pause" or "resume") end
function MainSaveData() note("save") end
function MainQuit() note("quit") end
)";

// Each test packs a main script with PackMain, loads Scene1 and steps a player. The script's hooks
// note their calls in a Lua table, and the tests read that table back from the same Lua state the
// host runs on.
class MainTest : public BootGame {
 protected:
  void SetUp() override {
    BootGame::SetUp();
    Write("scenes/Scene1.json",
          R"({ "objects": [ { "name": "Main", "components": [ { "type": "Main" } ] } ] })");
  }

  // Runs in the script environment, so names such as MainHost resolve as they do for the packed
  // scripts. It calls through Env(), so it needs a live state and cannot be used after a release.
  std::string Lua(const std::string& code) {
    return LuaManager::Env()->Run<std::string>(code, "probe", &LuaManager::scriptEnv());
  }
  // Swaps in a new table, so each call gives just what was noted since the last one. `note` looks
  // `calls` up by name every time and therefore appends to the new table.
  std::string TakeCalls() { return Lua("local s = table.concat(_G.calls, ',') _G.calls = {} return s"); }

  engine::Player player{{}};
};

TEST_F(MainTest, StartRunsTheScriptsAndEveryLaterFrameReachesTheFrameHook) {
  PackMain(kRecordingMain);
  // A value other than the expected -1, so the check below can hold only if the start has set it.
  engine::Screen::sleepTimeout = 30;
  engine::Scenes::Load("Scene1");
  // Frame 1 runs Main() without MainUpdate; frames 2 to 4 each reach MainUpdate once.
  for (int i = 0; i < 4; ++i) player.Step();
  ASSERT_FALSE(engine::Application::Failed()) << engine::Application::Failure();
  ASSERT_NE(Velmora::Main::Instance, nullptr);
  EXPECT_EQ(engine::Screen::sleepTimeout, -1);
  EXPECT_EQ(ui::Root::defaultFont, "SourceHanSansCN-Heavy");
  EXPECT_EQ(TakeCalls(), "Main@1,update@2,update@3,update@4");
  EXPECT_EQ(Lua("return MainHost.object.name"), "Main");
  ASSERT_FALSE(LuaManager::Container.expired());
  EXPECT_EQ(LuaManager::Container.lock()->Name(), "Container");
}

TEST_F(MainTest, PauseSaveAndQuitReachTheScriptsInOrder) {
  PackMain(kRecordingMain);
  engine::Scenes::Load("Scene1");
  player.Step();
  // Discards "Main@1", so the first case sees nothing but its own calls.
  TakeCalls();

  struct Case {
    const char* what;
    std::function<void()> act;
    const char* calls;
  };
  // The cases share one player and run in this order: "back" needs the pause before it, and the
  // quit arrives unpaused. The save comes ahead of both the pause and the quit.
  const Case cases[] = {
      {"to the background", [&] { player.SetPaused(true); }, "save,pause"},
      {"back", [&] { player.SetPaused(false); }, "resume"},
      {"quit", [&] { player.DeliverQuit(); }, "save,quit"},
  };
  for (const auto& c : cases) {
    c.act();
    EXPECT_EQ(TakeCalls(), c.calls) << c.what;
  }
}

TEST_F(MainTest, QuitRequestedByTheScriptsEndsTheLoopWithSaveThenQuit) {
  // The second MainUpdate replaces the recording one. It can still call `note`, a local, because
  // both texts form one chunk.
  PackMain(std::string(kRecordingMain) + R"(
    function MainUpdate()
      note("update@" .. CS.Engine.Time.frameCount)
      if CS.Engine.Time.frameCount == 3 then CS.Engine.Application.Quit() end
    end)");
  engine::Scenes::Load("Scene1");
  // The quit is asked for in frame 3, that frame is still counted, and the loop ends far short of
  // 100.
  EXPECT_EQ(player.Run(100), 3);
  EXPECT_FALSE(engine::Application::Failed());
  EXPECT_EQ(TakeCalls(), "Main@1,update@2,update@3,save,quit");
}

// A release taking the state from under a running script routine ends the routine as it
// ends tweens and timers: quietly, and the run goes on.
TEST_F(MainTest, AReleaseEndsARunningScriptRoutineQuietly) {
  // MoveNext returns true each time, so the routine never finishes by itself; what ends it is the
  // release, made from inside MainUpdate in frame 3.
  PackMain(std::string(kRecordingMain) + R"(
    function Main()
      MainHost:StartRoutine({MoveNext = function() steps = (steps or 0) + 1 return true end})
    end
    function MainUpdate() if CS.Engine.Time.frameCount == 3 then CS.LuaManager.Release() end end)");
  ScriptErrors::Reset();
  engine::Scenes::Load("Scene1");
  // Three frames up to the release and three after it, where a routine still being advanced would
  // show up as an error.
  for (int i = 0; i < 6; ++i) player.Step();
  EXPECT_EQ(LuaManager::Env(), nullptr);
  EXPECT_FALSE(engine::Application::Failed()) << engine::Application::Failure();
  EXPECT_EQ(ScriptErrors::Count(), 0);
  EXPECT_EQ(LoggedAt("script routine failed"), -1);
}

TEST_F(MainTest, ButtonClicksReachTheScriptsBeforeTheButtonsOwnHandling) {
  for (bool withHook : {true, false}) {
    SCOPED_TRACE(withHook ? "MainClick defined" : "no MainClick");
    ResetProcessState();
    PackMain(std::string(kRecordingMain) + (withHook ? "function MainClick() note('click') end\n" : ""));
    engine::Scenes::Load("Scene1");
    player.Step();
    TakeCalls();
    ui::Button button;
    button.mode = ui::Button::Mode::Check;
    std::string seenByOwnHandling;
    // Reads the calls without clearing them while the button's own handling runs, so "click" here
    // proves that the hook came first.
    button.onChanged.push_back([&] { seenByOwnHandling = Lua("return table.concat(_G.calls, ',')"); });
    button.Click();
    EXPECT_TRUE(button.selected);
    EXPECT_EQ(seenByOwnHandling, withHook ? "click" : "");
  }
}

TEST_F(MainTest, AFailedStartStopsTheLoopAndNoHookRunsAfterIt) {
  struct Case {
    const char* what;
    std::string main;
    const char* failure;
  };
  const std::string prelude = "calls = {} local function note(s) calls[#calls + 1] = s end\n";
  const std::string hooks = R"(
    function MainUpdate() note("update") end
    function MainPause(p) note("pause") end
    function MainSaveData() note("save") end
    function MainQuit() note("quit") end
  )";
  const Case cases[] = {
      {"error in the entry module", prelude + "local rails = nil\nrails.count = 1\n" + hooks,
       "main.bytes:3:"},
      {"error in Main()",
       prelude + hooks + "function GetContainer() end\nfunction Main()\n  error('no rails')\nend\n",
       "main.bytes:9: no rails"},
      {"no GetContainer", prelude + hooks + "function Main() note('Main') end\n", "GetContainer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProcessState();
    log.clear();
    PackMain(c.main);
    engine::Scenes::Load("Scene1");
    engine::Player loop({});
    EXPECT_EQ(loop.Run(50), 1) << "the loop stops after the failing frame";
    ASSERT_TRUE(engine::Application::Failed());
    EXPECT_NE(engine::Application::Failure().find(c.failure), std::string::npos)
        << engine::Application::Failure();
    EXPECT_NE(LoggedAt("start step of Main failed"), -1);
    loop.SetPaused(true);
    // The state is still there; the scripts saw no frame, pause, save or quit.
    ASSERT_NE(LuaManager::Env(), nullptr);
    // Without GetContainer the start fails after Main() has run, so its note is there; in the
    // other two cases nothing was noted.
    EXPECT_EQ(Lua("return table.concat(calls, ',')"),
              std::string_view(c.what) == "no GetContainer" ? "Main" : "");
  }
}

}  // namespace
}  // namespace boottest
