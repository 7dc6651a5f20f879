#pragma once
// Build settings of the host. The scripts read and write every field. The folder paths are
// fixed once, the first time any of them is read, from the engine's folder roots and the
// platform name the settings start with: a setting changed before that read is already a use
// of the settings, made after their paths were settled, so it does not reach the paths.

#include <cstdint>
#include <string>

#include "common/AssetLoadMode.h"

class CommonConfigs {
 public:
  static inline int32_t versionnum = 20201210;
  static inline int32_t gameid = 3;
  static inline int32_t mainVersionCode = 1;
  static inline int32_t gameVersionCode = 21;
  static inline int32_t gameResVersionCode = 2;
  static inline bool IsDebug = false;
  static constexpr const char* kStartingPlatformName = "Android";
  static inline std::string platformName = kStartingPlatformName;
  static inline std::string channelName = "googleplay";
  static inline AssetLoadMode loadAssetMode = AssetLoadMode::AssetBundler;
  static inline bool isABEncrypt = true;
  static inline bool isUseLocal = false;

  static std::string& gameResPath();
  static std::string& gameDataFilePath();
  static std::string& gameDataDirectory();
  static std::string& StreamingAssetABRootPath();
  static std::string& StreamingAssetManifestPath();
  static std::string& gameDataAssetABRootPath();
  static std::string& gameDataAssetManifestPath();
};
