// The module key rule and the bundle offset rule.

#include "formats/ModuleNaming.h"

namespace {

void AppendLower(std::string& out, std::string_view text, bool slashToUnderscore) {
  for (char c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (slashToUnderscore && c == '/') c = '_';
    out.push_back(c);
  }
}

// Index of the last "/" when it splits the name (not at its start), else npos.
size_t SplitAt(std::string_view moduleName) {
  size_t slash = moduleName.rfind('/');
  return slash == 0 ? std::string_view::npos : slash;
}

}  // namespace

void ModuleNaming::BundleKey(std::string_view moduleName, std::string& key) {
  key.clear();
  key.push_back('l');
  size_t split = SplitAt(moduleName);
  if (split != std::string_view::npos) {
    key.push_back('_');
    AppendLower(key, moduleName.substr(0, split), true);
    moduleName = moduleName.substr(split + 1);
  }
  key.push_back('_');
  AppendLower(key, moduleName, false);
}

std::string ModuleNaming::BundleKey(std::string_view moduleName) {
  std::string key;
  BundleKey(moduleName, key);
  return key;
}

std::string ModuleNaming::AssetName(std::string_view moduleName) {
  size_t split = SplitAt(moduleName);
  std::string name(split == std::string_view::npos ? moduleName : moduleName.substr(split + 1));
  name += ".bytes";
  return name;
}

uint64_t ModuleNaming::BundleOffset(const engine::Hash128& hash, bool isABEncrypt) {
  if (!isABEncrypt) return 0;
  const auto h = static_cast<int32_t>(hash.Word(0) ^ hash.Word(1) ^ hash.Word(2) ^ hash.Word(3));
  const int32_t v = h ^ (h >> 16);  // arithmetic shift: the sign bits cancel, v >= 0
  return static_cast<uint64_t>(v % 1024);
}
