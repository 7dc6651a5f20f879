#pragma once
// A tiny game folder in a temp directory for the boot tests: scenes, the "GUI/Loading" package,
// the font resource and a packaged script set, wired into the engine's folders; and a frame
// player with every piece of process state reset before and after a test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "boot/FirstMain.h"
#include "boot/Main.h"
#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "engine/Application.h"
#include "engine/ContentBundle.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "pack/ScriptPacker.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/engine/EngineBindings.h"
#include "ui/Package.h"

namespace boottest {

namespace fs = std::filesystem;

inline constexpr std::string_view kLoadingPackage = R"({ "name": "Loading",
  "components": { "LoadingPanel": { "width": 1280, "height": 720, "children": [
    { "name": "loadBar", "type": "slider", "min": 0, "max": 100, "y": 600, "width": 800, "height": 24 } ] } } })";

class BootGame : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("velmora-boot-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    Write("resources/GUI/Loading.json", kLoadingPackage);
    Write("resources/Font/SourceHanSansCN-Heavy.font", "font bytes");
    engine::Application::SetFolders(
        {(root / "packaged").string(), (root / "persistent").string(), (root / "data").string()});
    engine::Scenes::SetFolder((root / "scenes").string());
    engine::Resources::SetFolder((root / "resources").string());
    CommonConfigs::isABEncrypt = true;
    CommonConfigs::isUseLocal = false;
    LuaManager::bindClasses = [](luabind::State& lua) {
      BindEngine(lua);
      BindScriptHost(lua);
    };
    Velmora::RegisterBootComponents();
    logOutput = engine::Log::AddOutput([this](engine::LogLevel, std::string_view line) {
      log.push_back({engine::Time::frameCount, std::string(line)});
    });
    GM::Log::isLogInfo = true;
    ResetProcessState();
  }

  void TearDown() override {
    ResetProcessState();
    GM::Log::isLogInfo = false;
    engine::Log::RemoveOutput(logOutput);
    fs::remove_all(root);
  }

  void Write(const std::string& relative, std::string_view text) {
    fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // Writes the scripts' entry module and packs it into the packaged content folder.
  void PackMain(std::string_view source) {
    Write("scripts/main.lua", source);
    pack::ScriptPacker::Pack(root / "scripts", root / "packaged", {});
  }

  // The frame number of the first log line containing `text`, or -1.
  int64_t LoggedAt(std::string_view text) const {
    for (const auto& [frame, line] : log)
      if (line.find(text) != std::string::npos) return frame;
    return -1;
  }

  static void ResetProcessState() {
    engine::World::Get().Reset();
    LuaManager::ResetForTests();
    engine::ContentBundle::CloseAll(true);
    ui::Root::Reset();
    engine::Input::Reset();
    engine::Application::ResetQuit();
    Velmora::FirstMain::Instance = nullptr;
    Velmora::Main::Instance = nullptr;
  }

  struct LogLine {
    int64_t frame;
    std::string text;
  };

  fs::path root;
  std::vector<LogLine> log;
  int logOutput = 0;
};

}  // namespace boottest
