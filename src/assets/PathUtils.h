#pragma once
// PathUtils: where an asset is loaded from, by its short name. Every rule has two forms,
// chosen on each call by the build setting loadAssetMode: in Editor mode a source file under
// the resource folder, in AssetBundler mode a content bundle under the bundle root. The
// bundle-mode results are file paths under the root, except GetAudioPath's, which is a bare
// bundle name. GetAssetBundleNameWithPath turns such a path back into a bundle name.
//
// Lower-casing is ASCII-only: asset names are ASCII.

#include <string>
#include <string_view>

class PathUtils {
 public:
  // Editor: gameResPath. AssetBundler: StreamingAssetABRootPath when isUseLocal, else
  // gameDataAssetABRootPath.
  static std::string assetRoot();

  static std::string GetPrefabPath(std::string_view name);
  static std::string GetEffectPath(std::string_view name);
  static std::string GetMinMapPrefabPath(std::string_view name);
  static std::string GetSpriteAtlasPath(std::string_view dir);
  static std::string GetAtlasPath(std::string_view atlasName);
  static std::string GetAudioPath(std::string_view name);
  static std::string GetShaderPath(std::string_view name);

  // Every backslash made "/".
  static std::string NormalizePath(std::string_view path);
  // The first occurrence of oldVal replaced by newVal; throws std::invalid_argument when
  // oldVal does not occur (an empty oldVal occurs at the start).
  static std::string ReplaceFirstPlace(std::string_view str, std::string_view oldVal,
                                       std::string_view newVal);
  // The normalised path with its first occurrence of root replaced by "Assets"; throws
  // std::invalid_argument when root does not occur.
  static std::string GetRelativePath(std::string_view fullPath, std::string_view root);
  // p with every occurrence of r + "/" removed.
  static std::string GetAssetBundleNameWithPath(std::string_view p, std::string_view r);
};
