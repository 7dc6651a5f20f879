#pragma once
// Reading what a packer wrote, for the packer tests.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace packtest {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under a folder, by relative path ("/"-separated); empty when there is no folder.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).generic_string()] = ReadFile(entry.path());
  return files;
}

}  // namespace packtest
