// Feeds arbitrary text to the version file reader as a content server would. A text is either
// refused or read into a record that writes back to a text reading the same; and every listed
// name that passes the name check stays inside the set's folder once joined to it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "formats/ContentFiles.h"
#include "formats/VersionData.h"

namespace {

void CheckNames(const Velmora::VersionData& record) {
  const std::filesystem::path root("/persistent/Android");
  for (const auto& [name, md5] : record.files) {
    if (!Velmora::IsSafeRelativePath(name)) continue;
    auto joined = (root / name).lexically_normal();
    auto [rootEnd, joinedIt] = std::mismatch(root.begin(), root.end(), joined.begin(), joined.end());
    if (rootEnd != root.end() || joined == root) std::abort();
  }
}

template <class Record>
void Round(std::string_view text) {
  Record record;
  try {
    record.FromText(text);
  } catch (const std::runtime_error&) {
    return;
  }
  CheckNames(record);
  Record again;
  again.FromText(record.ToText());
  if (again.ToText() != record.ToText() || !(again.files == record.files)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Round<Velmora::ResVersionData>(text);
  Round<Velmora::ScriptVersionData>(text);
  Velmora::IsSafeRelativePath(text);
  return 0;
}
