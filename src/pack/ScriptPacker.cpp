// Packing Lua sources into script bundles, their manifest and the script version file.

#include "pack/ScriptPacker.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "formats/ModuleNaming.h"
#include "formats/VersionData.h"
#include "pack/BundleWriter.h"
#include "pack/FileWriter.h"

namespace pack {
namespace {

struct Source {
  std::filesystem::path file;
  std::string modulePath;  // relative to the source folder, "/"-separated, without ".lua"
};

// The sources by bundle key; throws when two of them share a key.
std::map<std::string, Source> CollectSources(const std::filesystem::path& sourceDir) {
  if (!std::filesystem::is_directory(sourceDir))
    throw std::runtime_error(sourceDir.string() + " is not a folder");
  std::vector<Source> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceDir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
    std::string relative = entry.path().lexically_relative(sourceDir).generic_string();
    relative.resize(relative.size() - 4);
    sources.push_back({entry.path(), std::move(relative)});
  }
  // Sorted so that which of two clashing paths is named first does not depend on the folder.
  std::sort(sources.begin(), sources.end(),
            [](const auto& a, const auto& b) { return a.modulePath < b.modulePath; });
  std::map<std::string, Source> byKey;
  for (auto& source : sources) {
    std::string key = ModuleNaming::BundleKey(source.modulePath);
    auto [it, added] = byKey.emplace(key, source);
    if (!added)
      throw std::runtime_error(it->second.modulePath + ".lua and " + source.modulePath +
                               ".lua both map to the bundle key " + key);
  }
  return byKey;
}

}  // namespace

ScriptPacker::Result ScriptPacker::Pack(const std::filesystem::path& sourceDir,
                                        const std::filesystem::path& contentDir, const Options& options) {
  const std::map<std::string, Source> sources = CollectSources(sourceDir);
  const std::filesystem::path scriptDir = contentDir / "Script";
  std::filesystem::create_directories(scriptDir);

  Result result;
  std::vector<ManifestBundle> manifest;
  Velmora::ScriptVersionData version;
  version.isExtractAll = true;
  version.isDownloadAll = true;
  version.patchVersion = options.patchVersion;
  std::set<std::string> produced;
  for (const auto& [key, source] : sources) {
    std::vector<BundleAsset> assets{
        {ModuleNaming::AssetName(source.modulePath), engine::AssetType::Text, ReadWholeFile(source.file)}};
    BuiltBundle bundle = BundleWriter::Bundle(assets, options.offset);
    std::string name = key + ".sc";
    if (WriteFileIfChanged(scriptDir / name, bundle.file)) ++result.written;
    version.files.Set(name, BundleWriter::Md5(bundle.file).ToString());
    manifest.push_back({name, bundle.hash, {}});
    produced.insert(name);
    ++result.scripts;
    if (options.progress) options.progress(result.scripts, sources.size());
  }

  const std::string manifestFile = BundleWriter::Manifest(manifest);
  if (WriteFileIfChanged(scriptDir / "Script", manifestFile)) ++result.written;
  version.files.Set("Script", BundleWriter::Md5(manifestFile).ToString());

  for (const auto& entry : std::filesystem::directory_iterator(scriptDir)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || entry.path().extension() != ".sc" || produced.contains(name)) continue;
    std::filesystem::remove(entry.path());
    result.removed.push_back(std::move(name));
  }
  std::sort(result.removed.begin(), result.removed.end());

  if (WriteFileIfChanged(contentDir / "script_version", version.ToText())) ++result.written;
  return result;
}

}  // namespace pack
