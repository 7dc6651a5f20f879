#pragma once
// Packs a folder of resource files into the resource set of a content folder:
//   CONTENT/<platform>/<P>           a copy of SRC/<P>, for every regular file under SRC
//   CONTENT/<platform>/<platform>    the resource manifest; for now a placeholder text that
//                                    lists the resource names, one per line, in byte order
//   CONTENT/res_version              the version file: both flags true, the MD5 of every
//                                    file above by its name under <platform>/ (resources in
//                                    byte order, then the manifest), packageVersion, resVersion
// Unchanged files are not rewritten and the same sources always give the same bytes. Files in
// CONTENT/<platform> that no source names are left alone (the version file does not list them).

#include <cstdint>
#include <filesystem>
#include <string>

namespace pack {

class ResPacker {
 public:
  struct Options {
    std::string platformName;
    int32_t resVersion = 0;
    int32_t packageVersion = 1;
  };

  struct Result {
    size_t files = 0;    // resources packed, the manifest not counted
    size_t written = 0;  // files whose bytes changed, the manifest and version file included
  };

  // Throws std::runtime_error when the source folder is missing, a resource name cannot be a
  // content file name (or is the manifest's), or a file cannot be read or written. Nothing
  // is written when a name is refused.
  static Result Pack(const std::filesystem::path& sourceDir, const std::filesystem::path& contentDir,
                     const Options& options);
};

}  // namespace pack
