#include "engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {
namespace {
std::string& folder() {
  static std::string path = "resources";
  return path;
}
}  // namespace

void Resources::SetFolder(std::string path) { folder() = std::move(path); }

std::optional<std::string> Resources::ReadFile(const std::string& path, const std::string& extension) {
  if (path.empty() || path.find("..") != std::string::npos) return std::nullopt;
  fs::path file = fs::path(folder()) / (path + extension);
  if (extension.empty() && !fs::is_regular_file(file)) {
    std::error_code ec;
    fs::path dir = file.parent_path();
    std::string stem = file.filename().string();
    file.clear();
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file() && entry.path().stem() == stem) {
        file = entry.path();
        break;
      }
    if (file.empty()) return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace engine
