// The resource set of `velmora pack res`, built by the asset bundle packer.

#include "pack/ResPacker.h"

#include "pack/AssetBundlePacker.h"

namespace pack {

ResPacker::Result ResPacker::Pack(const std::filesystem::path& sourceDir,
                                  const std::filesystem::path& contentDir, const Options& options) {
  AssetBundlePacker::Options bundles;
  bundles.platformName = options.platformName;
  bundles.resVersion = options.resVersion;
  bundles.packageVersion = options.packageVersion;
  bundles.offset = options.offset;
  auto packed = AssetBundlePacker::Pack(sourceDir, contentDir, bundles);
  return {packed.bundles + packed.copied, packed.written, std::move(packed.removed)};
}

}  // namespace pack
