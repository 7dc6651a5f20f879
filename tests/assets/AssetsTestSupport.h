#pragma once
// What the asset tests share: the process's folders and fixture bundles, a log capture, and
// stepping frames until something happens.
//
// The build settings' folder paths are computed once per process, and the bundle manifest is
// loaded once per process, so every test of this program works under one set of folders with
// one packed content set. Fixture() makes them on first use:
//   <root>/packaged/Android/    the fixture sources packed with offsets (the packaged set)
//   <root>/plain/Android/       the same without offsets (same manifest)
//   <root>/persistent/Android/  empty; tests put persistent copies here and remove them
// In both sets ghost.prefabab is missing and corrupt.prefabab is damaged.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/BundleManifest.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "support/LogCapture.h"

namespace assettest {

namespace fs = std::filesystem;

struct Fixtures {
  fs::path root, packaged, plain, persistent, app, scripts;
  std::shared_ptr<engine::BundleManifest> manifest;
  std::string ghostBundle;  // the packed bytes of ghost.prefabab, before it was removed

  fs::path Packaged(const std::string& bundle) const { return packaged / "Android" / bundle; }
  fs::path Persistent(const std::string& bundle) const { return persistent / "Android" / bundle; }
  uint64_t Offset(const std::string& bundle) const;
};

const Fixtures& Fixture();

std::string Png(int width, int height, uint8_t red = 200);
std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& bytes);

// The engine log capture with the host's log switches on, so that the host's lines reach it.
class LogCapture : public testsupport::LogCapture {
 public:
  LogCapture();
  ~LogCapture();
};

// Steps until `done` holds; false after maxFrames or ten seconds.
bool StepUntil(engine::Player& player, const std::function<bool()>& done, int maxFrames = 100000);

}  // namespace assettest
