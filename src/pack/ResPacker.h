#pragma once
// Packs a folder of resource sources into the resource set of a content folder: asset bundles
// under CONTENT/<platform>/, their manifest CONTENT/<platform>/<platform> and res_version, as
// AssetBundlePacker (pack/AssetBundlePacker.h) describes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pack {

class ResPacker {
 public:
  struct Options {
    std::string platformName;
    int32_t resVersion = 0;
    int32_t packageVersion = 1;
    bool offset = true;  // off for builds with isABEncrypt off
  };

  struct Result {
    size_t files = 0;                  // bundles and copied files, the manifest not counted
    size_t written = 0;                // files whose bytes changed, the manifest and version file included
    std::vector<std::string> removed;  // bundles and copied files of the previous set no longer made
  };

  // Throws std::runtime_error as AssetBundlePacker::Pack does; nothing is written when a
  // source is refused.
  static Result Pack(const std::filesystem::path& sourceDir, const std::filesystem::path& contentDir,
                     const Options& options);
};

}  // namespace pack
