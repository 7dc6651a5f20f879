#pragma once
// Shared pieces of the platform tests: a fresh engine world with a real player stepping
// fixed frames of 0.125 s, the persistent data folder in a temporary folder, the engine log
// captured, and a real statistics server on 127.0.0.1 that the statsServer setting names.
// Frames are stepped "settled": after each, the test waits for the posts and database work in
// flight, so game time advances by whole frames whatever the machine's load.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/Log.h"
#include "engine/Application.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "platform/DevStatsServer.h"
#include "platform/PostRequest.h"
#include "sdk/MainThreadQueue.h"
#include "sdk/Services.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"

namespace platformtest {

namespace fs = std::filesystem;

// Runs the velmora binary with `args`; its standard output, with its standard error too when
// `withErrors`, and its exit code in `code`.
inline std::string RunVelmora(std::vector<std::string> args, int* code = nullptr, bool withErrors = false) {
  std::vector<std::string> argv{VELMORA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  using testsupport::ChildProcess;
  const testsupport::Outcome run =
      ChildProcess(std::move(argv), withErrors ? ChildProcess::Streams::Merged : ChildProcess::Streams::Apart)
          .Finish();
  if (code) *code = run.exit;
  return run.out;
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
    GM::Log::isLogDebug = GM::Log::isLogError = true;
  }

  void TearDown() override {
    engine::World::Get().Reset();
    WaitForPosts();
    sdk::Services::Reset();
    GM::Log::isLogDebug = GM::Log::isLogError = false;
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

  // Also the services' background work (the cloud-save database), whose answers are then due.
  static void WaitForPosts() {
    for (int i = 0; i < 20000 && PostRequest::InFlight() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sdk::MainThreadQueue::AwaitWork(std::chrono::seconds(20));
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

  std::vector<nlohmann::json> JsonLines(const std::string& persistentFile) const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir / "persistent" / persistentFile);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }

  fs::path dir;
  std::unique_ptr<DevStatsServer> server;
  testsupport::LogCapture log;
  engine::Player player{{8}};
};

}  // namespace platformtest
