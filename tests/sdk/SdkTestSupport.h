#pragma once
// Shared pieces of the SDK stand-in tests: a temporary folder, the game clock stepped by
// hand (the stand-ins answer through the main-thread queue on game time), and JSON lines.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/Time.h"
#include "sdk/MainThreadQueue.h"

namespace sdktest {

namespace fs = std::filesystem;

class SdkTest : public ::testing::Test {
 protected:
  // The folder is named here so that fixtures' members can be made with paths inside it.
  SdkTest()
      : dir(fs::temp_directory_path() / ("velmora-sdk-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name())) {}

  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    engine::Time::time = 0;
    engine::Time::frameCount = 0;
    sdk::MainThreadQueue::Clear();
  }
  void TearDown() override {
    sdk::MainThreadQueue::Clear();
    fs::remove_all(dir);
  }

  // One frame of `delta` seconds (exact in binary, so game times add up exactly), then the
  // pump the platform components run, once the background work of the frame before is done.
  void Frame(double delta = 0.125) {
    sdk::MainThreadQueue::AwaitWork(std::chrono::seconds(20));
    engine::Time::time += delta;
    engine::Time::frameCount += 1;
    sdk::MainThreadQueue::Pump();
  }
  void Frames(int n, double delta = 0.125) {
    for (int i = 0; i < n; ++i) Frame(delta);
  }

  fs::path dir;
};

inline std::vector<nlohmann::json> ReadJsonLines(const fs::path& path) {
  std::vector<nlohmann::json> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace sdktest
