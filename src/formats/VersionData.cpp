/*
 * Converts the version records to and from JSON. VersionFiles pairs an ordered list with an index
 * of positions in it, so that order survives and lookup needs no scan. ToText and FromText live in
 * the base class and reach the derived records' numbers through the virtual Serialize and
 * Deserialize. Reading checks the shape first and assigns afterwards, so a rejected text leaves
 * the record as it was.
 */
#include "formats/VersionData.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Velmora {

// index_ holds positions, which stay right as entries_ grows because entries are never removed
// singly. Setting a, b, then a again keeps the order a, b, with a's new text.
void VersionFiles::Set(std::string name, std::string md5) {
  auto [it, added] = index_.try_emplace(name, entries_.size());
  if (added)
    entries_.emplace_back(std::move(name), std::move(md5));
  else
    entries_[it->second].second = std::move(md5);
}

// The pointer leads into entries_, so it must not be kept across clear or a Set that adds a name.
const std::string* VersionFiles::Find(const std::string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

void VersionFiles::clear() {
  entries_.clear();
  index_.clear();
}

nlohmann::ordered_json VersionData::Serialize() const {
  nlohmann::ordered_json node = nlohmann::ordered_json::object();
  node["isExtractAll"] = isExtractAll;
  node["isDownloadAll"] = isDownloadAll;
  nlohmann::ordered_json list = nlohmann::ordered_json::object();
  // Appended straight to the members: the names are unique already, and a keyed insert into an
  // ordered object searches all the members before it.
  auto& members = list.get_ref<nlohmann::ordered_json::object_t&>();
  members.reserve(files.size());
  for (const auto& [name, md5] : files) members.emplace_back(name, md5);
  node["files"] = std::move(list);
  return node;
}

void VersionData::CheckShape(const nlohmann::ordered_json& node, std::initializer_list<const char*> numbers) {
  if (!node.is_object()) throw std::runtime_error("a version file must hold a JSON object");
  for (const char* key : {"isExtractAll", "isDownloadAll"})
    if (auto it = node.find(key); it != node.end() && !it->is_boolean())
      throw std::runtime_error(std::string("version file member \"") + key + "\" must be true or false");
  if (auto it = node.find("files"); it != node.end()) {
    if (!it->is_object()) throw std::runtime_error("version file member \"files\" must be an object");
    for (const auto& [name, md5] : it->items())
      if (!md5.is_string())
        throw std::runtime_error("version file entry \"" + name + "\" must be an MD5 text");
  }
  // Called only for its throw; the values are read again once the whole check has passed.
  for (const char* key : numbers) ReadNumber(node, key);
}

int32_t VersionData::ReadNumber(const nlohmann::ordered_json& node, const char* key) {
  auto it = node.find(key);
  if (it == node.end()) return 0;
  auto fail = [key]() -> int32_t {
    throw std::runtime_error(std::string("version file member \"") + key +
                             "\" must be a 32-bit whole number");
  };
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  // Tested first because is_number_integer is true for unsigned values too, and one beyond int64_t
  // would wrap there.
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(kMax) ? fail() : static_cast<int32_t>(v);
  }
  if (it->is_number_integer()) {
    auto v = it->get<int64_t>();
    return v < kMin || v > kMax ? fail() : static_cast<int32_t>(v);
  }
  if (it->is_number_float()) {
    // Some tools write whole numbers as 21.0.
    double v = it->get<double>();
    // 21.0 passes as 21; 21.5 differs from its floor and 2147483648.0 is above kMax, so both fail
    // before the cast.
    return v != std::floor(v) || v < kMin || v > kMax ? fail() : static_cast<int32_t>(v);
  }
  return fail();
}

void VersionData::Deserialize(const nlohmann::ordered_json& node) {
  CheckShape(node, {});
  isExtractAll = node.value("isExtractAll", false);
  isDownloadAll = node.value("isDownloadAll", false);
  files.clear();
  if (auto it = node.find("files"); it != node.end())
    for (const auto& [name, md5] : it->items()) files.Set(name, md5.get<std::string>());
}

std::string VersionData::ToText() const {
  return Serialize().dump();
}

void VersionData::FromText(std::string_view text) {
  // The members of "files" go straight into a VersionFiles as the parser meets them and are
  // left out of the parsed tree, where each keyed insert would search every member before it.
  using Json = nlohmann::ordered_json;
  VersionFiles listed;
  std::string name;
  std::string badEntry;
  bool inFiles = false;
  bool broken = false;
  // Depth 1 keys belong to the top object, depth 2 events to the entries of "files". For
  // {"files":{"a":"x"}} the key a is held in name and the value x is then filed under it; both
  // return false to stay out of the tree.
  auto take = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (depth == 1 && event == Json::parse_event_t::key) {
      inFiles = parsed == "files";
      return true;
    }
    if (!inFiles || depth != 2) return true;
    switch (event) {
      case Json::parse_event_t::key:
        name = std::move(parsed.get_ref<std::string&>());
        return false;
      case Json::parse_event_t::value:
        if (parsed.is_string())
          listed.Set(std::move(name), std::move(parsed.get_ref<std::string&>()));
        else if (!broken)
          broken = true, badEntry = name;
        return false;
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        // Only the first bad entry is remembered. Parsing goes on, so malformed JSON later in the
        // text is reported instead.
        if (!broken) broken = true, badEntry = name;
        return false;
      default:
        return true;
    }
  };
  Json node = Json::parse(text, take, false);
  if (node.is_discarded()) throw std::runtime_error("a version file must hold JSON text");
  if (broken) throw std::runtime_error("version file entry \"" + badEntry + "\" must be an MD5 text");
  // Virtual, so a derived record reads its numbers here too. The tree's "files" holds no entries
  // by now; listed takes its place only once this call has returned without a throw.
  Deserialize(node);
  files = std::move(listed);
}

nlohmann::ordered_json ResVersionData::Serialize() const {
  nlohmann::ordered_json node = VersionData::Serialize();
  node["packageVersion"] = packageVersion;
  node["resVersion"] = resVersion;
  return node;
}

void ResVersionData::Deserialize(const nlohmann::ordered_json& node) {
  // Covers the numbers before the base assigns anything; otherwise a bad resVersion would be found
  // with the shared fields already changed.
  CheckShape(node, {"packageVersion", "resVersion"});
  VersionData::Deserialize(node);
  packageVersion = ReadNumber(node, "packageVersion");
  resVersion = ReadNumber(node, "resVersion");
}

nlohmann::ordered_json ScriptVersionData::Serialize() const {
  nlohmann::ordered_json node = VersionData::Serialize();
  node["patchVersion"] = patchVersion;
  return node;
}

void ScriptVersionData::Deserialize(const nlohmann::ordered_json& node) {
  // patchVersion is checked ahead of the base call, whose own check covers only the shared
  // members.
  CheckShape(node, {"patchVersion"});
  VersionData::Deserialize(node);
  patchVersion = ReadNumber(node, "patchVersion");
}

}  // namespace Velmora
