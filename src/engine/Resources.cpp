/*
 * Maps short resource paths to files under one process-wide folder and loads their contents.
 * ReadFile joins the two halves, Locate for the lookup and Read for the bytes, and a failure in
 * either comes back as an empty optional.
 */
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

void Resources::SetFolder(std::string path) {
  folder() = std::move(path);
}

std::optional<fs::path> Resources::Locate(const std::string& path, const std::string& extension) {
  // Paths stay inside the folder: an absolute one would replace it when joined.
  if (path.empty() || path.find("..") != std::string::npos || fs::path(path).has_root_path())
    return std::nullopt;
  fs::path file = fs::path(folder()) / (path + extension);
  std::error_code ec;
  // The exact name wins before any search by stem.
  if (fs::is_regular_file(file, ec)) return file;
  if (!extension.empty()) return std::nullopt;
  fs::path dir = file.parent_path();
  std::string stem = file.filename().string();
  // stem() drops just the last extension: "Loading" matches Loading.png but not Loading.a.png. A
  // missing directory yields no entries.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.is_regular_file() && entry.path().stem() == stem) return entry.path();
  return std::nullopt;
}

std::optional<std::string> Resources::ReadFile(const std::string& path, const std::string& extension) {
  std::optional<fs::path> file = Locate(path, extension);
  return file ? Read(*file) : std::nullopt;
}

std::optional<std::string> Resources::Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file gives an empty string, not nullopt.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace engine
