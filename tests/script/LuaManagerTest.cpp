// The script host against real script bundles made by the packer: bundle resolution and
// offsets, the module key rule through require, the hooks, and the start-up failures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "pack/ScriptPacker.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"

namespace fs = std::filesystem;

namespace {

class LuaManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("luamanager-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    engine::Application::SetFolders({(root / "packaged").string(), (root / "persistent").string(), (root / "app").string()});
    CommonConfigs::isABEncrypt = true;
    CommonConfigs::isUseLocal = false;
    LuaManager::bindClasses = [](luabind::State& lua) {
      BindEngine(lua);
      BindScriptHost(lua);
    };
    engine::World::Get().Reset();
  }
  void TearDown() override {
    LuaManager::Release();
    LuaManager::ResetForTests();
    engine::ContentBundle::CloseAll(true);
    engine::World::Get().Reset();
    CommonConfigs::isABEncrypt = true;
    fs::remove_all(root);
  }

  void Source(const std::string& relative, const std::string& text, const std::string& set = "src") {
    fs::path file = root / set / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  void Pack(const std::string& set = "src", const std::string& content = "packaged", bool offset = true) {
    pack::ScriptPacker::Pack(root / set, root / content, {0, offset, nullptr});
  }
  // A main module with every hook recording into the global `calls`.
  void StandardMain(const std::string& extra = "") {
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
  std::string Calls() {
    return LuaManager::Env()->Run<std::string>("return table.concat(calls, ',')", "probe", &LuaManager::scriptEnv());
  }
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
  ASSERT_FALSE(LuaManager::Container.expired());
  EXPECT_EQ(LuaManager::Container.lock()->Name(), "Container");
  LuaManager::Update();
  LuaManager::SaveData();
  LuaManager::OnPause(true);
  LuaManager::OnPause(false);
  LuaManager::Quit();
  LuaManager::luaClick();
  EXPECT_EQ(Calls(), "Main,update,save,pause,resume,quit,click");

  LuaManager::Initialize();  // a second call does nothing
  EXPECT_EQ(Calls(), "Main,update,save,pause,resume,quit,click");
}

TEST_F(LuaManagerTest, MissingHooksAreNoOps) {
  Source("main.lua", "function Main() end function GetContainer() return nil end");
  Pack();
  LuaManager::Initialize();
  LuaManager::Update();
  LuaManager::OnPause(true);
  LuaManager::SaveData();
  LuaManager::Quit();
  EXPECT_FALSE(LuaManager::luaClick);
}

TEST_F(LuaManagerTest, RequireFollowsTheKeyRuleAndOnlyInitialBundlesBeforeTheUpdate) {
  StandardMain();
  Source("ui/uimanager.lua", "return 'uimanager'");
  Source("UI/LoadingPanel.lua", "return 'panel'");
  Source("game/extra.lua", "return 'extra'");
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return require 'ui/uimanager'"), "uimanager");
  // Not an initial bundle: found only after UpdateLuaBundles.
  EXPECT_EQ(RunLua("return tostring(pcall(require, 'game/extra'))"), "false");
  EXPECT_NE(RunLua("return select(2, pcall(require, 'game/extra'))").find("bundle l_game_extra, asset extra.bytes"), std::string::npos);
  LuaManager::UpdateLuaBundles();
  EXPECT_EQ(RunLua("return require 'game/extra'"), "extra");
  EXPECT_EQ(RunLua("return require 'UI/LoadingPanel'"), "panel");
  EXPECT_EQ(RunLua("return tostring(pcall(require, 'ui.uimanager'))"), "false");
}

TEST_F(LuaManagerTest, TheChunkNameIsTheAssetName) {
  StandardMain();
  Source("ui/uimanager.lua", "error('broken module')");
  Pack();
  LuaManager::Initialize();
  EXPECT_NE(RunLua("return select(2, pcall(require, 'ui/uimanager'))").find("uimanager.bytes:1: broken module"),
            std::string::npos);
}

TEST_F(LuaManagerTest, PersistentCopiesWinOverPackagedOnes) {
  StandardMain("function Where() return 'packaged' end");
  Pack();
  StandardMain("function Where() return 'persistent' end");
  Pack("src", "persistent");
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return Where()"), "persistent");
}

TEST_F(LuaManagerTest, OffsetsFollowTheEncryptSetting) {
  StandardMain();
  Pack("src", "packaged", false);
  CommonConfigs::isABEncrypt = false;
  LuaManager::Initialize();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 1u);
  LuaManager::Release();
  LuaManager::ResetForTests();
  engine::ContentBundle::CloseAll(true);

  // Bundles with leading bytes do not open at offset 0.
  Pack("src", "packaged", true);
  LuaManager::InitLuaBundles();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 0u);
  CommonConfigs::isABEncrypt = true;
  LuaManager::InitLuaBundles();
  EXPECT_EQ(LuaManager::zipMap.count("l_main"), 1u);
}

TEST_F(LuaManagerTest, StartFailuresCarryTheScriptMessage) {
  struct Case {
    const char* main;
    const char* expected;
  };
  const Case cases[] = {
      {"local x = nil; x.field = 1", "main.bytes:1:"},
      {"function Main() error('no rails') end function GetContainer() end", "main.bytes:1: no rails"},
      {"function Main() end", "GetContainer"},
      {"function Main() end function GetContainer() error('boom') end", "boom"},
  };
  for (const auto& c : cases) {
    Source("main.lua", c.main);
    Pack();
    try {
      LuaManager::Initialize();
      ADD_FAILURE() << c.main;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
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
  LuaManager::Update();
  LuaManager::OnPause(true);
  LuaManager::SaveData();
  LuaManager::Quit();
  LuaManager::Initialize();  // still initialised: does nothing
  EXPECT_EQ(LuaManager::Env(), nullptr);
}

TEST_F(LuaManagerTest, BoundClassesAndModulesAreReachable) {
  StandardMain();
  Pack();
  LuaManager::Initialize();
  EXPECT_EQ(RunLua("return tostring(CS.CommonConfigs.isABEncrypt)"), "true");
  RunLua("CS.CommonConfigs.gameVersionCode = 22 return ''");
  EXPECT_EQ(CommonConfigs::gameVersionCode, 22);
  CommonConfigs::gameVersionCode = 21;
  EXPECT_EQ(RunLua("return require('cjson').encode({1, 2})"), "[1,2]");
  EXPECT_EQ(RunLua("return tostring(require('lpeg').match(require('lpeg').P('rail'), 'railway'))"), "5");
  EXPECT_EQ(RunLua("return table.concat(CS.LuaManager.initBundles, ',', 1, 2)"), "l_main,l_global");
}

}  // namespace
