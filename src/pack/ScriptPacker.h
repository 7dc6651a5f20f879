#pragma once
// Packs a tree of Lua sources into the script set of a content folder:
//   CONTENT/Script/<key>.sc  one bundle per SRC/<P>.lua, key by the module key rule for P
//                            ("/"-separated, without ".lua"), holding the text asset
//                            <file name>.bytes with the source; behind the leading bytes of the
//                            bundle offset rule unless offsets are off
//   CONTENT/Script/Script    the manifest bundle listing every <key>.sc with its hash, in key
//                            order; no leading bytes
//   CONTENT/Script/sources   which source made each bundle, a line "<key>.sc<TAB><path>" each
//                            in key order (the path is SRC as given, then the file's path
//                            under it); read to name the source in script errors, and not
//                            part of the script set (no version entry, never downloaded)
//   CONTENT/script_version   the version file: both flags true, the MD5 of every file above by
//                            its name under Script/ (bundles in manifest order, then "Script"),
//                            and the patch version
// Other .sc files in CONTENT/Script are removed; unchanged files are not rewritten. Every
// source is compiled first: when one does not, nothing is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pack {

class ScriptPacker {
 public:
  struct Options {
    int32_t patchVersion = 0;
    bool offset = true;
    // Called after each script with (scripts done, scripts in all).
    std::function<void(size_t, size_t)> progress;
  };

  struct Result {
    size_t scripts = 0;
    size_t written = 0;                // files whose bytes changed, the manifest and version file included
    std::vector<std::string> removed;  // stale bundle file names
  };

  // Throws std::runtime_error when the source folder is missing, two sources map to the same
  // bundle key (naming both), a source does not compile (Lua's message for each, as
  // "SRC/main.lua:24: ..."), or a file cannot be read or written. Nothing is written when the
  // sources are in conflict or do not compile.
  static Result Pack(const std::filesystem::path& sourceDir, const std::filesystem::path& contentDir,
                     const Options& options);
};

}  // namespace pack
