/*
 * Works out the app's resource and data paths once, on the first call of any accessor, and keeps
 * them in one shared struct. The accessors return references into it, so a path assigned by one
 * caller is what later callers read.
 */
#include "common/CommonConfigs.h"

#include "engine/Application.h"

namespace {

struct Paths {
  std::string gameResPath;
  std::string gameDataFilePath;
  std::string gameDataDirectory;
  std::string StreamingAssetABRootPath;
  std::string StreamingAssetManifestPath;
  std::string gameDataAssetABRootPath;
  std::string gameDataAssetManifestPath;
};

// The static's initializer runs a single time, so later changes to the Application paths are not
// picked up, and those paths must be valid by the first call.
Paths& paths() {
  static Paths p = [] {
    using engine::Application;
    const std::string platform = CommonConfigs::kStartingPlatformName;
    Paths v;
    v.gameResPath = Application::AppDataPath() + "/Res";
    v.gameDataFilePath = Application::PersistentDataPath() + "/StreamingAssets/db_train.json";
    v.gameDataDirectory = Application::PersistentDataPath() + "/StreamingAssets";
    v.StreamingAssetABRootPath = Application::PackagedContentPath() + "/" + platform;
    // The manifest is named after the folder it lies in: a platform "X" gives ".../X/X".
    v.StreamingAssetManifestPath = Application::PackagedContentPath() + "/" + platform + "/" + platform;
    v.gameDataAssetABRootPath = Application::PersistentDataPath() + "/" + platform;
    v.gameDataAssetManifestPath = Application::PersistentDataPath() + "/" + platform + "/" + platform;
    return v;
  }();
  return p;
}

}  // namespace

// The reference stays valid until the program ends its statics.
std::string& CommonConfigs::gameResPath() {
  return paths().gameResPath;
}
std::string& CommonConfigs::gameDataFilePath() {
  return paths().gameDataFilePath;
}
std::string& CommonConfigs::gameDataDirectory() {
  return paths().gameDataDirectory;
}
std::string& CommonConfigs::StreamingAssetABRootPath() {
  return paths().StreamingAssetABRootPath;
}
std::string& CommonConfigs::StreamingAssetManifestPath() {
  return paths().StreamingAssetManifestPath;
}
std::string& CommonConfigs::gameDataAssetABRootPath() {
  return paths().gameDataAssetABRootPath;
}
std::string& CommonConfigs::gameDataAssetManifestPath() {
  return paths().gameDataAssetManifestPath;
}
