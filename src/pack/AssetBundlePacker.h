#pragma once
// Packs a folder of resource sources into the asset bundles of a content folder, named and
// laid out as the bundle loader and the bundle-mode asset paths expect.
//
// Source folder (paths relative to SRC, "/"-separated; lower() is ASCII lower case):
//   Prefab/<P>.prefab           a scene-object template: one object of a scene file (JSON:
//                               "name", "active", "tag", "layer", "transform", "components",
//                               "children"); "name" defaults to the file's stem
//                               -> bundle lower(<P>).prefabab
//   Prefab/minMap/<N>.prefab    a template -> lower(<N>).prefabab
//   Effects/Par/<P>.prefab      a template -> lower(<P>).prefabab
//   Texture/<P>.png|.jpg|.jpeg  a texture -> lower(<P>).textureab
//   Sprite/<P>.spriteatlas      a sprite atlas (JSON):
//                                 {"image": "ui_common_sa.png",
//                                  "sprites": [{"name": "btn_normal", "rect": [x, y, w, h]}]}
//                               "image" is a PNG or JPEG beside the atlas file (a path relative
//                               to its folder); a rect is in pixels from the image's top left
//                               -> <P>.spriteatlasab (the late atlas request's name, case kept)
//                                  and lower(<P>) (the name GetSprite asks for)
//   Audio/<P>.asset             a sound bank (JSON):
//                                 {"audioClips": ["bgm_a.ogg", "bgm_b.ogg"], "isSpatial": false,
//                                  "maxDistance": 100, "minDistance": 10, "volumeScale": 1,
//                                  "isLooping": false, "audioMixerGroup": "Music"}
//                               the clips are WAV, OGG or FLAC files beside the bank (paths
//                               relative to its folder); all keys but "audioClips" are optional
//                               -> bundle lower(<P>).assetab holding the bank and its clips
//                                  (each named by its path in "audioClips")
// A template or an atlas may declare "dependencies": a list of the sources (paths relative to
// SRC) whose bundles must be open while it loads; a dependency on an atlas names its
// .spriteatlasab bundle. Images that atlases use, and clips that banks use, are packed only
// through them. Every other
// file is copied as it is to CONTENT/<platform>/<path> (listed in res_version, not in the
// manifest); files and folders whose names start with "." are skipped.
//
// Each bundle holds one asset, named after the bundle's file without its extension (a sound
// bank's bundle also holds its clips). Output:
//   CONTENT/<platform>/<bundle>    each bundle behind its bundle-offset-rule leading bytes
//                                  (none with offsets off)
//   CONTENT/<platform>/<platform>  the manifest bundle: every bundle in name order with its
//                                  hash, its direct dependencies and all its dependencies, each
//                                  after the ones it depends on; no leading bytes
//   CONTENT/res_version            both flags true, the MD5 of every file above by its name
//                                  under <platform>/ (bundles in manifest order, the copied
//                                  files in name order, then the manifest), packageVersion and
//                                  resVersion
// The same sources always give the same bytes; unchanged files are not rewritten, changed ones
// are replaced whole (written beside, then renamed); bundles the previous manifest listed and
// files the previous res_version listed that are no longer made are removed. Nothing is
// written when a source is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pack {

class AssetBundlePacker {
 public:
  struct Options {
    std::string platformName;
    int32_t resVersion = 0;
    int32_t packageVersion = 1;
    bool offset = true;
    // Called after each bundle with (bundles done, bundles in all).
    std::function<void(size_t, size_t)> progress;
  };

  struct Result {
    size_t bundles = 0;
    size_t copied = 0;
    size_t written = 0;                // files whose bytes changed, the manifest and version file included
    std::vector<std::string> removed;  // files of the previous set no longer made, by name
  };

  // Throws std::runtime_error naming the source when the folder is missing, a source is
  // malformed, two sources make the same file, a name cannot be a content file name, a
  // dependency is unknown or circular, or a file cannot be read or written.
  static Result Pack(const std::filesystem::path& sourceDir, const std::filesystem::path& contentDir,
                     const Options& options);
};

}  // namespace pack
