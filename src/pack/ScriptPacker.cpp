// Packing Lua sources into script bundles, their manifest and the script version file.

#include "pack/ScriptPacker.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

#include <lua.hpp>

#include "formats/ModuleNaming.h"
#include "formats/ScriptSources.h"
#include "formats/VersionData.h"
#include "pack/BundleWriter.h"
#include "pack/FileWriter.h"

namespace pack {
namespace {

struct Source {
  std::filesystem::path file;
  std::string modulePath;  // relative to the source folder, "/"-separated, without ".lua"
  std::string shownPath;   // the source folder as given, then the file's relative path
};

// The sources by bundle key; throws when two of them share a key.
std::map<std::string, Source> CollectSources(const std::filesystem::path& sourceDir) {
  if (!std::filesystem::is_directory(sourceDir))
    throw std::runtime_error(sourceDir.string() + " is not a folder");
  std::vector<Source> sources;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceDir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".lua") continue;
    std::string relative = entry.path().lexically_relative(sourceDir).generic_string();
    std::string shown = (sourceDir / relative).generic_string();
    relative.resize(relative.size() - 4);
    sources.push_back({entry.path(), std::move(relative), std::move(shown)});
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

// Lua's own message for a source that does not compile, behind the source's path
// ("scripts/main.lua:24: ')' expected near '='"), or nothing. The chunk is compiled unnamed
// and the path put in front, since Lua shortens long chunk names.
std::optional<std::string> CompileError(const Source& source, const std::string& text) {
  std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
  if (!L) throw std::runtime_error("cannot make a Lua state to check the scripts");
  if (luaL_loadbufferx(L.get(), text.data(), text.size(), "=", "bt") == LUA_OK) return std::nullopt;
  return source.shownPath + lua_tostring(L.get(), -1);
}

}  // namespace

ScriptPacker::Result ScriptPacker::Pack(const std::filesystem::path& sourceDir,
                                        const std::filesystem::path& contentDir, const Options& options) {
  const std::map<std::string, Source> sources = CollectSources(sourceDir);
  std::map<std::string, std::string> texts;
  std::string compileErrors;
  size_t failed = 0;
  for (const auto& [key, source] : sources) {
    std::string text = ReadWholeFile(source.file);
    if (auto error = CompileError(source, text)) {
      compileErrors += "\n  " + *error;
      ++failed;
    }
    texts.emplace(key, std::move(text));
  }
  if (failed > 0)
    throw std::runtime_error(std::to_string(failed) + (failed == 1 ? " script does" : " scripts do") +
                             " not compile, nothing written:" + compileErrors);

  const std::filesystem::path scriptDir = contentDir / "Script";
  MakeFolder(scriptDir);

  Result result;
  std::vector<ManifestBundle> manifest;
  Velmora::ScriptVersionData version;
  version.isExtractAll = true;
  version.isDownloadAll = true;
  version.patchVersion = options.patchVersion;
  std::set<std::string> produced;
  std::vector<std::pair<std::string, std::string>> sourcePaths;
  for (const auto& [key, source] : sources) {
    std::vector<BundleAsset> assets{
        {ModuleNaming::AssetName(source.modulePath), engine::AssetType::Text, std::move(texts[key])}};
    BuiltBundle bundle = BundleWriter::Bundle(assets, options.offset);
    std::string name = key + ".sc";
    if (WriteFileIfChanged(scriptDir / name, bundle.file)) ++result.written;
    version.files.Set(name, BundleWriter::Md5(bundle.file).ToString());
    manifest.push_back({name, bundle.hash, {}});
    produced.insert(name);
    sourcePaths.emplace_back(name, source.shownPath);
    ++result.scripts;
    if (options.progress) options.progress(result.scripts, sources.size());
  }

  const std::string manifestFile = BundleWriter::Manifest(manifest);
  if (WriteFileIfChanged(scriptDir / "Script", manifestFile)) ++result.written;
  version.files.Set("Script", BundleWriter::Md5(manifestFile).ToString());
  if (WriteFileIfChanged(scriptDir / ScriptSources::kFileName, ScriptSources::Listing(sourcePaths)))
    ++result.written;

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
