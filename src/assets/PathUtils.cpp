// Asset path rules of the two load modes.

#include "assets/PathUtils.h"

#include <stdexcept>

#include "common/CommonConfigs.h"

namespace {

// Every path builder asks this again, so nothing computed here may be kept across a change of
// loadAssetMode.
bool Editor() {
  return CommonConfigs::loadAssetMode == AssetLoadMode::Editor;
}

// Works on a copy, byte by byte, and changes A to Z alone: "UI_Main2" becomes "ui_main2".
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The two forms every template-object builder shares: an Editor folder, or the flat bundle.
std::string PrefabLike(std::string_view editorFolder, std::string_view name) {
  // The Editor form keeps the case of the name and adds the kind's folder. The bundle form drops
  // the folder, so a prefab and an effect both named "Hero" share the path ending in
  // "/hero.prefabab"; names must differ across the kinds built here.
  if (Editor()) return PathUtils::assetRoot() + std::string(editorFolder) + std::string(name) + ".prefab";
  return PathUtils::assetRoot() + "/" + Lower(name) + ".prefabab";
}

}  // namespace

std::string PathUtils::assetRoot() {
  if (Editor()) return CommonConfigs::gameResPath();
  // The Editor answer has been given above, so isUseLocal matters in bundle mode alone.
  return CommonConfigs::isUseLocal ? CommonConfigs::StreamingAssetABRootPath()
                                   : CommonConfigs::gameDataAssetABRootPath();
}

std::string PathUtils::GetPrefabPath(std::string_view name) {
  return PrefabLike("/Prefab/", name);
}
std::string PathUtils::GetEffectPath(std::string_view name) {
  return PrefabLike("/Effects/Par/", name);
}
std::string PathUtils::GetMinMapPrefabPath(std::string_view name) {
  return PrefabLike("/Prefab/minMap/", name);
}

std::string PathUtils::GetSpriteAtlasPath(std::string_view dir) {
  // Unlike the other Editor paths, this one lower-cases its argument: "UI/Main" gives
  // "/Sprite/ui/main_sa.spriteatlas" under the root, and "/ui/main_sa" with no extension in bundle
  // mode.
  if (Editor()) return assetRoot() + "/Sprite/" + Lower(dir) + "_sa.spriteatlas";
  return assetRoot() + "/" + Lower(dir) + "_sa";
}

std::string PathUtils::GetAtlasPath(std::string_view atlasName) {
  if (Editor()) return assetRoot() + "/Sprite/" + std::string(atlasName) + ".spriteatlas";
  // The atlas name keeps its case here too, so the caller must pass it exactly as the bundle file
  // is spelled.
  return assetRoot() + "/" + std::string(atlasName) + ".spriteatlasab";
}

std::string PathUtils::GetAudioPath(std::string_view name) {
  if (Editor()) return assetRoot() + "/Audio/" + std::string(name) + ".asset";
  return Lower(name) + ".assetab";
}

std::string PathUtils::GetShaderPath(std::string_view name) {
  if (Editor()) return assetRoot() + "/Shader/" + std::string(name) + ".shader";
  return assetRoot() + "/" + Lower(name) + ".shaderab";
}

std::string PathUtils::NormalizePath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string PathUtils::ReplaceFirstPlace(std::string_view str, std::string_view oldVal,
                                         std::string_view newVal) {
  size_t at = str.find(oldVal);
  if (at == std::string_view::npos)
    throw std::invalid_argument("'" + std::string(oldVal) + "' does not occur in '" + std::string(str) + "'");
  std::string out(str);
  // An empty oldVal is found at 0 with length 0, so newVal is inserted in front and nothing is
  // lost.
  out.replace(at, oldVal.size(), newVal);
  return out;
}

std::string PathUtils::GetRelativePath(std::string_view fullPath, std::string_view root) {
  // Just fullPath is normalised, so root must already use forward slashes. With root
  // "C:/proj/Res", the path "C:\proj\Res\a.png" becomes "Assets/a.png".
  return ReplaceFirstPlace(NormalizePath(fullPath), root, "Assets");
}

std::string PathUtils::GetAssetBundleNameWithPath(std::string_view p, std::string_view r) {
  const std::string pattern = std::string(r) + "/";
  std::string out;
  out.reserve(p.size());
  size_t from = 0;
  // Each search resumes in p behind the last match, so text joined by a removal is not matched
  // again. With r "/data/ab", "/data/ab/hero.prefabab" leaves "hero.prefabab"; an empty r makes
  // the pattern "/" and removes every slash.
  for (size_t at; (at = p.find(pattern, from)) != std::string_view::npos; from = at + pattern.size())
    out.append(p.substr(from, at - from));
  out.append(p.substr(from));
  return out;
}
