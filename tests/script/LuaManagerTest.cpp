// The script host against real script bundles made by the packer: bundle resolution and
// offsets, the module key rule through require, the hooks, and the start-up failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/World.h"
#include "pack/ScriptPacker.h"
#include "script/ChunkSources.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/ScriptErrors.h"
#include "script/engine/EngineBindings.h"
#include "support/LogCapture.h"

namespace fs = std::filesystem;

namespace {

// Runs the script host end to end: a test writes module sources below a temporary root, packs them
// into bundles, starts the host, and reads results back by running more script code in the host's
// environment. Packing must come before the start, because the host loads bundles and not the
// sources. The host, its settings and the open bundles are static and outlive a test, so SetUp
// puts them in a known state and TearDown takes them down again.
class LuaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep the folders of parallel runs and of neighbouring
    // tests apart.
    root = fs::temp_directory_path() / ("luamanager-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    engine::Application::SetFolders(
        {(root / "packaged").string(), (root / "persistent").string(), (root / "app").string()});
    CommonConfigs::isABEncrypt = true;
    CommonConfigs::isUseLocal = false;
    // The bindings are held as a function, so a test can also apply the same ones to a second
    // state, as the zipMap test does with `other`.
    LuaManager::bindClasses = [](luabind::State& lua) {
      BindEngine(lua);
      BindScriptHost(lua);
    };
    engine::World::Get().Reset();
  }
  void TearDown() override {
    // Release closes the state but leaves the host marked as started, so Initialize would do
    // nothing in the next test without the ResetForTests that follows.
    LuaManager::Release();
    LuaManager::ResetForTests();
    // Bundles stay open after Release, so they are closed separately; otherwise the next test
    // could find this one's l_main still open.
    engine::ContentBundle::CloseAll(true);
    engine::World::Get().Reset();
    CommonConfigs::isABEncrypt = true;
    fs::remove_all(root);
  }

  // Writes one module, replacing an earlier file of the same name. The stream is a temporary that
  // closes at the end of its statement, so the text is on disk before a following Pack reads it.
  void Source(const std::string& relative, const std::string& text, const std::string& set = "src") {
    fs::path file = root / set / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // Packs a whole source set into the Script folder below `content`. The default of leading offset
  // bytes matches isABEncrypt = true from SetUp; a test that changes one has to change the other,
  // or the bundles do not open.
  void Pack(const std::string& set = "src", const std::string& content = "packaged", bool offset = true) {
    pack::ScriptPacker::Pack(root / set, root / content, {0, offset, nullptr});
  }
  // A main module with every hook recording into the global `calls`.
  void StandardMain(const std::string& extra = "") {
    // `extra` is joined to the same chunk after the standard text. A function defined there
    // replaces the hook of the same name, and it can still call the local `note`.
    Source("main.lua", R"(
      calls = {}
      local function note(s) calls[#calls + 1] = s end
      function Main() note("Main") end
      function GetContainer() return CS.Engine.SceneObject.Create("Container") end
      function MainUpdate() note("update") end
      function MainPause(p) note(p and "pause" or "resume") end
      function MainSaveData() note("save") end
      function MainQuit() note("quit") end
      function MainClick() note("click") end
    )" + extra);
  }
  // Joins the notes in the order they were made, so one comparison covers both which hooks ran and
  // their order.
  std::string Calls() {
    return LuaManager::Env()->Run<std::string>("return table.concat(calls, ',')", "probe",
                                               &LuaManager::scriptEnv());
  }
  // The result is read as a string, which is why the tests wrap booleans and nil in tostring and
  // end code run for its effect with return ''. It needs a live state: after a release Env() is
  // null.
  std::string RunLua(const std::string& code) {
    return LuaManager::Env()->Run<std::string>(code, "probe", &LuaManager::scriptEnv());
  }

  fs::path root;
};

TEST_F(LuaManagerTest, InitializeRunsTheEntryAndBindsEveryHook) {
  StandardMain();
  Pack();
  LuaManager::Initialize();
  EXPECT_TRUE(RunLua("return tostring(KESTO_ANDROID)") == "true");
  // Container is a weak reference. The ASSERT ends the test here if the object is gone, before
  // lock() would give a null pointer to the next line.
  ASSERT_FALSE(LuaManager::Container.expired());
  EXPECT_EQ(LuaManager::Container.lock()->Name(), "Container");
  LuaManager::Update();
  LuaManager::SaveData();
  LuaManager::OnPause(true);
  LuaManager::OnPause(false);
  LuaManager::Quit();
  // luaClick is a function value that the host fills from MainClick, not a method like the hooks
  // above it.
  LuaManager::luaClick();
  EXPECT_EQ(Calls(), "Main,update,save,pause,resume,quit,click");

  LuaManager::Initialize();  // a second call does nothing
  EXPECT_EQ(Calls(), "Main,update,save,pause,resume,quit,click");
}

TEST_F(LuaManagerTest, MissingHooksAreNoOps) {
  // Main and GetContainer are there because the start fails without them. MainQuit is defined too,
  // so the warning below must leave it out and name just the four that are absent.
  Source("main.lua", "function Main() end function GetContainer() return nil end function MainQuit() end");
  Pack();
  testsupport::LogCapture log;
  LuaManager::Initialize();
  EXPECT_EQ(
      log.LinesWith("hook"),
      (std::vector<std::string>{
          "the scripts define no MainUpdate, MainPause, MainSaveData, MainClick: those hooks do nothing"}));
  LuaManager::Update();
  LuaManager::OnPause(true);
  LuaManager::SaveData();
  LuaManager::Quit();
  // Without a MainClick the function value stays empty, so a caller has to test it before calling,
  // while the other hooks may be called regardless.
  EXPECT_FALSE(LuaManager::luaClick);
}

TEST_F(LuaManagerTest, RequireFollowsTheKeyRuleAndOnlyInitialBundlesBeforeTheUpdate) {
  StandardMain();
  // Of these three modules only ui/uimanager is in an initial bundle. The second has upper-case
  // letters in its folder and file name, so requiring it also tests the lower-casing of the key:
  // UI/LoadingPanel is looked up in l_ui_loadingpanel.
  Source("ui/uimanager.lua", "return 'uimanager'");
  Source("UI/LoadingPanel.lua", "return 'panel'");
  Source("game/extra.lua", "return 'extra'");
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return require 'ui/uimanager'"), "uimanager");
  // Not an initial bundle: found only after UpdateLuaBundles.
  EXPECT_EQ(RunLua("return tostring(pcall(require, 'game/extra'))"), "false");
  // The message says what is open and how to open the bundle at start.
  const std::string missing = RunLua("return select(2, pcall(require, 'game/extra'))");
  // The message is checked in pieces, leaving the text between them free. The list of open bundles
  // closes right after l_ui_uimanager, which shows that l_ui_loadingpanel was packed but not
  // opened either.
  for (const char* text :
       {"bundle l_game_extra is packed but not open", "only the initial bundles are open (",
        "l_main, l_ui_uimanager)", "add \"l_game_extra\" to \"extraInitBundles\" in game.json",
        "CS.LuaManager.UpdateLuaBundles()"})
    EXPECT_NE(missing.find(text), std::string::npos) << text << " in " << missing;
  // A bundle that was never packed gets a different message from one that is merely closed, since
  // opening more bundles would not help there.
  EXPECT_NE(RunLua("return select(2, pcall(require, 'game/absent'))")
                .find("bundle l_game_absent, asset absent.bytes: there is no Script/l_game_absent.sc"),
            std::string::npos);
  LuaManager::UpdateLuaBundles();
  // The same name failed above. A failed require leaves nothing in package.loaded, so this call
  // searches again and now finds the bundle open.
  EXPECT_EQ(RunLua("return require 'game/extra'"), "extra");
  EXPECT_EQ(RunLua("return require 'UI/LoadingPanel'"), "panel");
  // A dot does not separate folders: this name asks for bundle l_ui.uimanager, which does not
  // exist, although ui/uimanager can be loaded.
  EXPECT_EQ(RunLua("return tostring(pcall(require, 'ui.uimanager'))"), "false");
}

// A game's own bundles open after the initial ones; one listed but never packed is named in a
// warning, and one already among the initial bundles is opened once.
TEST_F(LuaManagerTest, AGamesExtraInitialBundlesOpenAtStart) {
  // The require runs while main itself is loading, so l_ui_helper has to be open before the entry
  // module runs, not merely before Main is called.
  StandardMain("helper = require 'ui/helper'");
  Source("ui/helper.lua", "return 'helped'");
  Pack();
  // One name of each kind: a bundle to add, one that is initial already, and one without a file,
  // which must not stop the start.
  LuaManager::extraInitBundles = {"l_ui_helper", "l_main", "l_ui_missing"};
  testsupport::LogCapture log;
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return helper"), "helped");
  EXPECT_EQ(log.Count("extraInitBundles names l_ui_missing, but there is no Script/l_ui_missing.sc"), 1)
      << log.Lines().size();
  EXPECT_TRUE(LuaManager::zipMap.contains("l_ui_helper"));
}

// A script bundle may hold a module compiled ahead (as luac would), the entry module too;
// code the scripts load from strings stays source only.
TEST_F(LuaManagerTest, ScriptBundlesMayHoldCompiledChunks) {
  // Compiles in a state of its own and returns the bytes of string.dump. The source travels as a
  // global, so it needs no quoting inside the script text.
  const auto compiled = [](const std::string& source) {
    luabind::State compiler;
    compiler.Globals().Set("source", source);
    return compiler.Run<std::string>("return string.dump(assert(load(source)))", "compile");
  };
  // The compiled entry requires a compiled module and Main keeps its result, so the single value
  // `started` shows that both were loaded and run.
  Source("main.lua", compiled(R"(
    local ui = require 'ui/uimanager'
    function Main() started = ui end
    function GetContainer() return nil end)"));
  Source("ui/uimanager.lua", compiled("return 'compiled uimanager'"));
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return started"), "compiled uimanager");
  // load returns nil and a message on failure, and select(2, ...) picks the message. Its mode is
  // 't', text only, so the host's leave for compiled code covers bundle modules but not load.
  EXPECT_EQ(RunLua("return select(2, load(string.dump(function() end)))"),
            "attempt to load a binary chunk (mode is 't')");
}

TEST_F(LuaManagerTest, TheChunkNameIsTheAssetName) {
  StandardMain();
  Source("ui/uimanager.lua", "error('broken module')");
  Pack();
  LuaManager::Initialize();
  // The chunk name is the asset name without its folder, so a script error reads uimanager.bytes:1
  // and not ui/uimanager. Modules of the same file name in two folders therefore share a chunk
  // name.
  EXPECT_NE(
      RunLua("return select(2, pcall(require, 'ui/uimanager'))").find("uimanager.bytes:1: broken module"),
      std::string::npos);
}

TEST_F(LuaManagerTest, ScriptErrorsNameTheSourceBehindAChunkName) {
  StandardMain();
  Source("a/util.lua", "return function() error('from a') end");
  Source("b/util.lua", "return function() error('from b') end");
  Pack();
  CommonConfigs::isUseLocal = true;  // every bundle open
  LuaManager::Initialize();
  CommonConfigs::isUseLocal = false;
  // require returns the module's function, and pcall then runs it, so the error arises in the call
  // and not during loading.
  const std::string fromA = RunLua("return select(2, pcall(require('a/util')))");
  ASSERT_NE(fromA.find("util.bytes:1: from a"), std::string::npos) << fromA;
  // b/util is packed and its bundle is open, but it has not been required yet, so a/util is the
  // one source named.
  EXPECT_EQ(ChunkSources::Annotate(fromA),
            fromA + "\n  (util.bytes is " + (root / "src" / "a/util.lua").generic_string() + ")");
  // The chunk name must match as a whole: "myutil.bytes" merely ends in "util.bytes", and the
  // message comes back unchanged.
  EXPECT_EQ(ChunkSources::Annotate("myutil.bytes:1: other"), "myutil.bytes:1: other");

  // Both loaded: the chunk name alone cannot tell them apart, so both are named.
  RunLua("require('b/util') return ''");
  EXPECT_EQ(ChunkSources::Annotate(fromA), fromA + "\n  (util.bytes is " +
                                               (root / "src" / "a/util.lua").generic_string() + " or " +
                                               (root / "src" / "b/util.lua").generic_string() + ")");
}

TEST_F(LuaManagerTest, PersistentCopiesWinOverPackagedOnes) {
  StandardMain("function Where() return 'packaged' end");
  Pack();
  // Overwrites main.lua after the first Pack. The packaged bundle keeps the earlier text, so the
  // two folders now hold different versions of the same module.
  StandardMain("function Where() return 'persistent' end");
  Pack("src", "persistent");
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return Where()"), "persistent");
}

TEST_F(LuaManagerTest, OffsetsFollowTheEncryptSetting) {
  StandardMain();
  // No leading bytes and isABEncrypt off belong together: the bundle is opened at offset 0.
  Pack("src", "packaged", false);
  CommonConfigs::isABEncrypt = false;
  LuaManager::Initialize();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 1u);
  LuaManager::Release();
  LuaManager::ResetForTests();
  engine::ContentBundle::CloseAll(true);

  // Bundles with leading bytes do not open at offset 0.
  Pack("src", "packaged", true);
  // Calls the bundle step alone, since Initialize would go on to run the entry module, which is
  // not open here.
  LuaManager::InitLuaBundles();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 0u);
  CommonConfigs::isABEncrypt = true;
  // The same file opens once the setting matches. The failed attempt above leaves no entry that
  // would keep a second one from trying.
  LuaManager::InitLuaBundles();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 1u);
}

TEST_F(LuaManagerTest, StartFailuresCarryTheScriptMessage) {
  struct Case {
    const char* main;
    const char* expected;
  };
  // The rows follow the start: an error while main loads, an error inside Main, each required
  // function missing, a function whose name differs in case (main does not count as Main), and an
  // error inside GetContainer.
  const Case cases[] = {
      {"local x = nil; x.field = 1", "main.bytes:1:"},
      {"function Main() error('no rails') end function GetContainer() end", "main.bytes:1: no rails"},
      {"function Main() end", "the scripts define no global function GetContainer (the module 'main'"},
      {"function GetContainer() end", "the scripts define no global function Main (the module 'main'"},
      {"function main() end function GetContainer() end", "the scripts define no global function Main"},
      {"function Main() end function GetContainer() error('boom') end", "boom"},
  };
  for (const auto& c : cases) {
    Source("main.lua", c.main);
    Pack();
    try {
      LuaManager::Initialize();
      // Reached only if Initialize does not throw. A start failure has to come out as an exception
      // that carries the script's message.
      ADD_FAILURE() << c.main;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
    // A failed start is cleaned up like a finished one. Without these three calls the next case
    // could meet the started mark or the bundle of the case before it.
    LuaManager::Release();
    LuaManager::ResetForTests();
    engine::ContentBundle::CloseAll(true);
  }
}

TEST_F(LuaManagerTest, AfterReleaseTheHooksDoNothing) {
  StandardMain();
  Pack();
  LuaManager::Initialize();
  LuaManager::Release();
  EXPECT_EQ(LuaManager::Env(), nullptr);
  // Each hook has to look for the state before calling into it, as none is left. Main defined all
  // of these hooks, so their silence is due to the release and not to missing functions.
  LuaManager::Update();
  LuaManager::OnPause(true);
  LuaManager::SaveData();
  LuaManager::Quit();
  LuaManager::Initialize();  // still initialised: does nothing
  EXPECT_EQ(LuaManager::Env(), nullptr);
}

// A release asked for by a script takes effect once the host has its control back, never
// under the running call (which would close the state its stack lives in).
TEST_F(LuaManagerTest, ReleaseFromAScriptWaitsUntilTheHookReturns) {
  struct Case {
    const char* where;
    std::function<void()> hook;
  };
  // Each row pairs the script function that asks for the release with the host call that runs it.
  // The wait must hold for each of these hooks, as each could otherwise close the state under its
  // own script.
  const Case cases[] = {
      {"MainUpdate", [] { LuaManager::Update(); }},
      {"MainQuit", [] { LuaManager::Quit(); }},
      {"MainSaveData", [] { LuaManager::SaveData(); }},
      {"MainPause", [] { LuaManager::OnPause(true); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Defines the tested hook again after the standard one. The collection and the note after
    // Release make the script go on using its state, which would fail if the state had been closed
    // at once.
    StandardMain(std::string("function ") + c.where + R"(()
        CS.LuaManager.Release()
        released_in_call = CS.LuaManager.Env  -- the state is still there for the rest of the hook
        collectgarbage()
        note("after release")
      end)");
    Pack();
    LuaManager::Initialize();
    c.hook();
    // Checked before the next Update: the release is carried out as the hook returns, not one
    // frame later.
    EXPECT_EQ(LuaManager::Env(), nullptr);
    LuaManager::Update();  // the hooks of a released state do nothing
    // No Release is needed before the reset, because the hook has already brought it about.
    LuaManager::ResetForTests();
    engine::ContentBundle::CloseAll(true);
  }
}

TEST_F(LuaManagerTest, ReleaseDuringTheStartTakesEffectWhenTheStartEnds) {
  // Asks for the release twice, while main is loading and again inside Main. Initialize must still
  // go on to GetContainer, or Container would stay empty.
  StandardMain(R"(
    CS.LuaManager.Release()
    function Main() note("Main"); CS.LuaManager.Release() end)");
  Pack();
  LuaManager::Initialize();
  // The pending release is carried out before Initialize returns, so the caller needs no frame
  // step to see it.
  EXPECT_EQ(LuaManager::Env(), nullptr);
  EXPECT_FALSE(LuaManager::Container.expired());  // the start ran to its end first
  LuaManager::Initialize();                       // started once: does nothing
  EXPECT_EQ(LuaManager::Env(), nullptr);
}

// A release asked for outside any hook (a callback the host ran, here a routine's step) waits
// for the next frame step.
TEST_F(LuaManagerTest, ReleaseFromOutsideTheHooksWaitsForTheNextFrameStep) {
  StandardMain("function MainClick() CS.LuaManager.Release() end");
  Pack();
  LuaManager::Initialize();
  // Calling the function value directly does not pass through a host method that could carry out
  // the release when the script returns. The state is thus still there after click(), and Update
  // is what ends it.
  auto click = LuaManager::luaClick;
  click();
  EXPECT_NE(LuaManager::Env(), nullptr);
  LuaManager::Update();
  EXPECT_EQ(LuaManager::Env(), nullptr);
}

TEST_F(LuaManagerTest, InitializeFromTheScriptsNeverRecurses) {
  // Calls Initialize from three places: while main loads, inside Main and inside a hook. A nested
  // start would run this text again, raising `starts` to 2 and emptying `calls`, so the two checks
  // below would both show it.
  StandardMain(R"(
    starts = (starts or 0) + 1
    CS.LuaManager.Initialize()
    function Main() note("Main"); CS.LuaManager.Initialize() end
    function MainUpdate() note("update"); CS.LuaManager.Initialize() end)");
  Pack();
  LuaManager::Initialize();
  LuaManager::Update();
  EXPECT_EQ(Calls(), "Main,update");
  EXPECT_EQ(RunLua("return tostring(starts)"), "1");
}

TEST_F(LuaManagerTest, AScriptErrorRepeatedEveryFrameIsReportedOnceWithItsCount) {
  const testsupport::LogCapture log;
  // The error count is static, so earlier tests' errors are dropped before this one counts to 8.
  ScriptErrors::Reset();
  StandardMain(R"(
    function MainUpdate() error("derailed") end
    function MainQuit() error("signal failure") end)");
  Pack();
  LuaManager::Initialize();
  // The first error is written in full and the next four are just counted. Their count is written
  // when a different error arrives, here the one from Quit.
  for (int i = 0; i < 5; ++i) LuaManager::Update();
  LuaManager::Quit();
  // "derailed" is written in full again, because another error came between. The second call is
  // its one repeat.
  LuaManager::Update();
  LuaManager::Update();
  // No further error follows to push out the pending count of 1, so Flush has to write it.
  ScriptErrors::Flush();
  std::vector<testsupport::LogCapture::Entry> lines;
  for (const auto& entry : log.Entries())
    if (entry.second.find("script error") != std::string::npos ||
        entry.second.find("repeated") != std::string::npos)
      lines.push_back(entry);

  // Five lines from eight errors: derailed, "4 more times", signal failure, derailed, "1 more
  // time".
  ASSERT_EQ(lines.size(), 5u);
  for (const auto& [level, line] : lines) EXPECT_EQ(level, engine::LogLevel::Error) << line;
  // rfind with position 0 can match only at the start, so this tests the prefix of the line.
  EXPECT_EQ(lines[0].second.rfind("script error: main.bytes:", 0), 0u) << lines[0].second;
  EXPECT_NE(lines[0].second.find("derailed\nstack traceback:"), std::string::npos) << lines[0].second;
  EXPECT_EQ(lines[1].second, "the script error above repeated 4 more times");
  EXPECT_NE(lines[2].second.find("signal failure"), std::string::npos);
  EXPECT_NE(lines[3].second.find("derailed"), std::string::npos);
  EXPECT_EQ(lines[4].second, "the script error above repeated 1 more time");
  // Repeats count as well: 5 updates, 1 quit and 2 updates make 8.
  EXPECT_EQ(ScriptErrors::Count(), 8);
  ScriptErrors::Reset();
}

TEST_F(LuaManagerTest, BoundClassesAndModulesAreReachable) {
  StandardMain();
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return tostring(CS.CommonConfigs.isABEncrypt)"), "true");
  RunLua("CS.CommonConfigs.gameVersionCode = 22 return ''");
  EXPECT_EQ(CommonConfigs::gameVersionCode, 22);
  // The script's write reached the C++ static, which TearDown does not restore, so it is put back
  // by hand.
  CommonConfigs::gameVersionCode = 21;
  EXPECT_EQ(RunLua("return require('cjson').encode({1, 2})"), "[1,2]");
  // A match without captures returns the position after the matched text: "rail" takes characters
  // 1 to 4, hence 5.
  EXPECT_EQ(RunLua("return tostring(require('lpeg').match(require('lpeg').P('rail'), 'railway'))"), "5");
  EXPECT_EQ(RunLua("return table.concat(CS.LuaManager.initBundles, ',', 1, 2)"), "l_main,l_global");
}

// A member a bound class does not have reads as nil; with warnings on (--log w) the first
// read of each class and name is logged with its line.
TEST_F(LuaManagerTest, MissingMembersReadAsNilAndWarnOnceWhenWarningsAreOn) {
  StandardMain(R"(
    function Probe()
      local v = CS.Engine.Vector3(1, 2, 3)
      return tostring(v.w) .. tostring(v.w) .. tostring(CS.CommonConfigs.platfromName)
    end)");
  Pack();
  LuaManager::Initialize();
  // Capturing starts after Initialize, so the start's own lines stay out of the checks.
  const testsupport::LogCapture log;
  EXPECT_EQ(RunLua("return Probe()"), "nilnilnil");
  EXPECT_TRUE(log.LinesWith("has no member").empty()) << "warnings are off by default";
  // Reads made while warnings were off did not use up the one warning for each name: the lines
  // below still appear.
  GM::Log::isLogWarning = true;
  EXPECT_EQ(RunLua("return Probe()"), "nilnilnil");
  EXPECT_EQ(RunLua("return Probe()"), "nilnilnil");
  // The switch is static and TearDown leaves it alone, so it goes off again here.
  GM::Log::isLogWarning = false;
  EXPECT_EQ(log.LinesWith("has no member"),
            (std::vector<std::string>{"main.bytes:14: Engine.Vector3 has no member 'w'",
                                      "main.bytes:14: CommonConfigs has no member 'platfromName'"}));
}

// Env is there while the state lives; zipMap reads the open script bundles by key.
TEST_F(LuaManagerTest, EnvAndZipMapReadAsTheStateAndTheBundlesByKey) {
  StandardMain();
  Source("ui/uimanager.lua", "return 'uimanager'");
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return tostring(CS.LuaManager.Env ~= nil)"), "true");
  // An entry is looked up by bundle key and its path names the file it was opened from, here the
  // packaged copy because there is no persistent one.
  EXPECT_EQ(RunLua("return CS.LuaManager.zipMap.l_main.path"),
            (root / "packaged" / "Script" / "l_main.sc").string());
  EXPECT_EQ(RunLua("return tostring(CS.LuaManager.zipMap.l_ui_uimanager ~= nil)"), "true");
  EXPECT_EQ(RunLua("return tostring(CS.LuaManager.zipMap.l_game_extra)"), "nil");
  // The two are l_main and l_ui_uimanager. Initial bundles without a file get no entry.
  EXPECT_EQ(RunLua("local n = 0 for _ in pairs(CS.LuaManager.zipMap) do n = n + 1 end return tostring(n)"),
            "2");

  // Another state that sees the host's classes while the host has none.
  LuaManager::Release();
  // This state is not the host's own, yet its CS.LuaManager shows the host: Env is nil because the
  // host has none, although `other` itself is running.
  luabind::State other;
  LuaManager::bindClasses(other);
  EXPECT_TRUE(other.Run<bool>("return CS.LuaManager.Env == nil", "probe"));
  EXPECT_TRUE(other.Run<bool>("return next(CS.LuaManager.zipMap) ~= nil", "probe"));  // still open
}

// Live reload: a changed module runs again into the table other code holds, the hooks are
// read again, and a module nobody required is left for its first require.
TEST_F(LuaManagerTest, ReloadModulesRunsLoadedModulesAgainIntoTheirTables) {
  CommonConfigs::isUseLocal = true;  // every bundle open from the start
  // The part that stays the same in both versions of main, so that MainUpdate is the one
  // difference after the reload.
  const std::string main = R"(
    counter = require 'game/counter'
    oldValue = counter.Value
    function Main() end
    function GetContainer() return nil end
    function MainReload(names) reloadedWith = table.concat(names, ",") end
  )";
  Source("main.lua", main + "function MainUpdate() updates = 'old' end");
  // `stale` is a field that the second version lacks; it shows whether old fields are removed or
  // new ones just added on top.
  Source("game/counter.lua", "local M = { stale = true } function M.Value() return 1 end return M");
  // Raises if it is ever run, so a start that loaded modules nobody required would fail.
  Source("game/later.lua", "error('not required yet')");
  Pack();
  LuaManager::Initialize();

  // The new version returns a different table with a metatable. For holders of the old table to
  // see the change, both its fields and its metatable have to move over.
  Source("game/counter.lua",
         "local M = {} function M.Value() return 2 end return setmetatable(M, { kind = 'v2' })");
  Source("game/later.lua", "ranLater = true return {}");
  Source("main.lua", main + "function MainUpdate() updates = 'new' end");
  Pack();
  // Takes the folder of the new bundles and the names of the changed modules. counter stands
  // before main, so it is already renewed when main runs again and requires it.
  auto reload = LuaManager::ReloadModules((root / "packaged" / "Script").string(),
                                          {"game/counter", "game/later", "main"});
  // game/later was never required, so it counts neither as reloaded nor as failed.
  EXPECT_EQ(reload.reloaded, (std::vector<std::string>{"game/counter", "main"}));
  // The text after << is evaluated only when the check fails, so begin() is not read on an empty
  // map.
  EXPECT_TRUE(reload.failed.empty()) << reload.failed.begin()->second;
  // main ran again too, so its global holds the same table, filled anew.
  EXPECT_EQ(RunLua("return tostring(counter.Value()) .. ' ' .. tostring(counter.stale) .. ' ' .. "
                   "getmetatable(counter).kind"),
            "2 nil v2");
  // Replacing the entry in package.loaded with the new table would leave other holders with the
  // old one. The table must be the same object, not one with equal contents.
  EXPECT_EQ(RunLua("return tostring(rawequal(counter, package.loaded['game/counter']))"), "true");
  EXPECT_EQ(RunLua("return tostring(ranLater)"), "nil");
  // The first require reads the new bundle; the old text would raise "not required yet".
  EXPECT_EQ(RunLua("require 'game/later' return tostring(ranLater)"), "true");
  // Running main again only defines a new function. The host has to look the hook up anew, or
  // Update would still call the old one and set 'old'.
  LuaManager::Update();
  EXPECT_EQ(RunLua("return updates"), "new");

  // The hook is a separate step for the caller, run after the reload. It gets the names just as
  // given, also one such as GUI/Coins that was not in the reload.
  LuaManager::CallReloadHook({"game/counter", "GUI/Coins"});
  EXPECT_EQ(RunLua("return reloadedWith"), "game/counter,GUI/Coins");
}

TEST_F(LuaManagerTest, AModuleWhoseNewCodeFailsKeepsItsOldCodeAndBundle) {
  CommonConfigs::isUseLocal = true;
  Source("main.lua", R"(
    counter = require 'game/counter'
    function Main() end
    function GetContainer() return nil end
    function MainReload() error('the hook failed') end
  )");
  Source("game/counter.lua", "return { value = 1 }");
  Pack();
  LuaManager::Initialize();
  Source("game/counter.lua", "error('broken at load')");
  Pack();
  auto reload = LuaManager::ReloadModules((root / "packaged" / "Script").string(), {"game/counter"});
  EXPECT_TRUE(reload.reloaded.empty());
  ASSERT_EQ(reload.failed.size(), 1u);
  ASSERT_TRUE(reload.failed.contains("game/counter"));
  EXPECT_NE(reload.failed["game/counter"].find("broken at load"), std::string::npos)
      << reload.failed["game/counter"];
  // The old value and the old table are both still in place: "1" and "true", joined into one
  // string.
  EXPECT_EQ(RunLua("return tostring(package.loaded['game/counter'].value) .. tostring(rawequal(counter, "
                   "package.loaded['game/counter']))"),
            "1true");
  // The old bundle is still the one require reads.
  EXPECT_EQ(RunLua("package.loaded['game/counter'] = nil return tostring(require('game/counter').value)"),
            "1");

  ScriptErrors::Reset();
  testsupport::LogCapture log;
  // The hook raises, but no exception reaches the caller: the error goes to ScriptErrors, where it
  // is counted once.
  LuaManager::CallReloadHook({"game/counter"});
  ScriptErrors::Flush();
  EXPECT_EQ(ScriptErrors::Count(), 1);
  ScriptErrors::Reset();
}

}  // namespace
