#pragma once
// Engine resources: files shipped with the app under the game's resources/ folder, addressed
// by a path without extension ("GUI/Loading", "Font/SourceHanSansCN-Heavy").

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

class Resources {
 public:
  static void SetFolder(std::string folder);
  // The bytes of <folder>/<path><extension>, or of the first file <folder>/<path>.* when no
  // extension is given; nothing when there is none.
  static std::optional<std::string> ReadFile(const std::string& path, const std::string& extension = "");
  // The file ReadFile would read, or nothing (a path that climbs out of the folder included).
  static std::optional<std::filesystem::path> Locate(const std::string& path,
                                                     const std::string& extension = "");
  // The bytes of a file Locate found, or nothing when it cannot be opened.
  static std::optional<std::string> Read(const std::filesystem::path& file);
};

}  // namespace engine
