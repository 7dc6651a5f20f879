// velmora pack res: packs a folder of resource sources into the asset bundles of a content
// folder, with their manifest and res_version (see pack/AssetBundlePacker.h).

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string>

#include "ArgParser.h"
#include "Commands.h"
#include "common/CommonConfigs.h"
#include "pack/ResPacker.h"

namespace cli {
namespace {

int32_t ParseVersion(const std::string& text, const std::string& what) {
  long long value = ParseCount(text, what);
  if (value > INT32_MAX) throw std::invalid_argument(what + " must be at most " + std::to_string(INT32_MAX));
  return static_cast<int32_t>(value);
}

}  // namespace

int PackResCommand(const Args& args) {
  std::string sourceDir, contentDir, resVersion, packageVersion;
  const std::string platform = CommonConfigs::platformName;
  ArgParser parser("pack res", "Packs the resource sources under SRC_DIR into asset bundles in CONTENT_DIR.");
  parser.Positional("SRC_DIR", &sourceDir,
                    "the sources: Prefab/*.prefab templates, Texture/*.png textures, Sprite/*.spriteatlas\n"
                    "atlases; any other file is copied as it is (SRC_DIR/a/b.bin becomes " +
                        platform + "/a/b.bin)");
  parser.Positional("CONTENT_DIR", &contentDir,
                    "the content folder that receives " + platform + "/ and res_version");
  parser.Option("--res-version", &resVersion,
                "the resource set's version number (default " +
                    std::to_string(CommonConfigs::gameResVersionCode) + ")");
  parser.Option("--package-version", &packageVersion,
                "the app package version the set belongs to (default 1)");
  parser.Epilog("Writes CONTENT_DIR/" + platform +
                "/<bundle> for each source (Prefab/Train.prefab: train.prefabab),\n"
                "the manifest CONTENT_DIR/" +
                platform + "/" + platform +
                " and CONTENT_DIR/res_version with the MD5 of every file.\n"
                "Unchanged files are left as they are, and the same sources always give the same bytes.");
  if (auto exit = parser.Parse(args)) return *exit;

  pack::ResPacker::Options options;
  options.platformName = platform;
  options.resVersion =
      resVersion.empty() ? CommonConfigs::gameResVersionCode : ParseVersion(resVersion, "--res-version");
  options.packageVersion = packageVersion.empty() ? 1 : ParseVersion(packageVersion, "--package-version");
  auto result = pack::ResPacker::Pack(sourceDir, contentDir, options);
  std::cerr << "pack res: " << result.files << (result.files == 1 ? " resource, " : " resources, ")
            << result.written << (result.written == 1 ? " file" : " files") << " written\n";
  return 0;
}

}  // namespace cli
