#pragma once
// Shared pieces of the platform tests: a fresh engine world with a real player stepping
// fixed frames of 0.125 s, the persistent data folder in a temporary folder, the engine log
// captured, and a real statistics server on 127.0.0.1 that the statsServer setting names.
// Frames are stepped "settled": after each, the test waits for the posts in flight, so
// game time advances by whole frames whatever the machine's load.

#include <unistd.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "platform/DevStatsServer.h"
#include "platform/PostRequest.h"
#include "sdk/Services.h"

namespace platformtest {

namespace fs = std::filesystem;

// Runs the velmora binary with `args` (a shell command line); its standard output, with its
// standard error too when `withErrors`, and its exit code in `code`.
inline std::string RunVelmora(const std::string& args, int* code = nullptr, bool withErrors = false) {
  std::string output;
  FILE* pipe = ::popen(
      (std::string(VELMORA_BINARY) + " " + args + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  char chunk[512];
  while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  const int status = ::pclose(pipe);
  if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest()
      : dir(fs::temp_directory_path() / ("velmora-platform-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "persistent");
    engine::Application::SetFolders(
        {(dir / "packaged").string(), (dir / "persistent").string(), (dir / "data").string()});
    engine::Application::SetInternetReachability(engine::NetworkReachability::ViaLocalArea);
    sdk::Services::Reset();
    output =
        engine::Log::AddOutput([this](engine::LogLevel, std::string_view line) { log.emplace_back(line); });
    GM::Log::isLogDebug = GM::Log::isLogError = true;
  }

  void TearDown() override {
    engine::World::Get().Reset();
    WaitForPosts();
    sdk::Services::Reset();
    GM::Log::isLogDebug = GM::Log::isLogError = false;
    engine::Log::RemoveOutput(output);
    for (const char* name : {"statsServer", "activationSecret", "adUnitId", "adSdkKey"})
      engine::Application::SetSetting(name, "");
    server.reset();
    fs::remove_all(dir);
  }

  // Starts the statistics server and points the statsServer setting at it.
  DevStatsServer& StartServer(int answerStatus = 200, int answerCount = -1) {
    server = std::make_unique<DevStatsServer>(
        DevStatsServer::Settings{0, (dir / "stats.db").string(), answerStatus, answerCount}, nullptr);
    engine::Application::SetSetting("statsServer", server->Address());
    return *server;
  }

  static void WaitForPosts() {
    for (int i = 0; i < 20000 && PostRequest::InFlight() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Step() {
    player.Step();
    WaitForPosts();
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  void StepUntil(double gameTime) {
    while (engine::Time::time < gameTime) Step();
  }

  std::vector<std::string> LogLinesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& line : log)
      if (line.find(text) != std::string::npos) found.push_back(line);
    return found;
  }
  std::vector<nlohmann::json> JsonLines(const std::string& persistentFile) const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir / "persistent" / persistentFile);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  fs::path dir;
  std::unique_ptr<DevStatsServer> server;
  std::vector<std::string> log;
  int output = 0;
  engine::Player player{{8}};
};

}  // namespace platformtest
