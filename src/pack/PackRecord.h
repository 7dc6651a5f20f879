#pragma once
// CONTENT/.pack-record.json: what each packer last packed into a content folder, so that a run
// can tell content packed from older sources:
//   { "scripts": { "source": "../scripts", "digest": "<32 hex digits>", "options": ["--no-offset"],
//                  "signed": false },
//     "res":     { ... } }
// "source" is the source folder relative to the content folder (so the record holds no user's
// home path and survives moving a game folder with its sources); "digest" is Digest() of that
// folder when it was packed; "options" are the pack command's options, to pack again alike;
// "signed" says the set was signed (the key itself is never recorded).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pack {

class PackRecord {
 public:
  struct Entry {
    std::filesystem::path source;  // absolute
    std::string digest;
    std::vector<std::string> options;
    bool isSigned = false;
  };

  // The MD5 of every file's path (relative, "/"-separated), size and bytes, in path order;
  // names starting with "." are left out, as the packers leave them out. Throws
  // std::runtime_error when the folder or a file cannot be read.
  static std::string Digest(const std::filesystem::path& sourceDir);

  // Sets `kind`'s entry ("scripts", "res"), keeping the others.
  static void Write(const std::filesystem::path& contentDir, const std::string& kind, const Entry& entry);
  // `kind`'s entry, or nothing when there is no record, no such entry or a malformed one.
  static std::optional<Entry> Read(const std::filesystem::path& contentDir, const std::string& kind);
};

}  // namespace pack
