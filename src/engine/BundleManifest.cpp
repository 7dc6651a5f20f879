// Bundle manifests: lookup and the JSON form.

#include "engine/BundleManifest.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace engine {
namespace {

// The caller checks that the key exists, because at() on a missing key throws the JSON library's
// own exception type. An empty list is valid and gives an empty vector, while a single name that
// is not a string rejects the whole list.
std::vector<std::string> ReadNames(const nlohmann::json& node, const char* key) {
  const auto& list = node.at(key);
  if (!list.is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not a list");
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& name : list) {
    if (!name.is_string())
      throw std::runtime_error(std::string("\"") + key + "\" holds a name that is not a string");
    names.push_back(name.get<std::string>());
  }
  return names;
}

}  // namespace

BundleManifest::BundleManifest(std::string name, std::vector<Entry> entries)
    : Asset(std::move(name), kType), entries_(std::move(entries)) {
  // The index maps each name to its position in entries_, which keeps the given order. emplace
  // refuses a key it already has: for the names a, b, a, the third call finds a at position 0 and
  // the constructor throws.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!index_.emplace(entries_[i].name, i).second)
      throw std::invalid_argument("the manifest lists the bundle '" + entries_[i].name + "' twice");
}

std::shared_ptr<BundleManifest> BundleManifest::Parse(std::string name, std::string_view bytes) {
  // With exceptions turned off, malformed input comes back as a discarded value, so it can be
  // reported as the same exception type as the other failures.
  nlohmann::json root = nlohmann::json::parse(bytes, nullptr, false);
  if (root.is_discarded()) throw std::runtime_error("the manifest is not JSON");
  if (!root.is_object() || !root.contains("bundles") || !root["bundles"].is_array())
    throw std::runtime_error("the manifest has no \"bundles\" list");
  std::vector<Entry> entries;
  for (const auto& node : root["bundles"]) {
    if (!node.is_object() || !node.contains("name") || !node["name"].is_string() || !node.contains("hash") ||
        !node["hash"].is_string() || !node.contains("dependencies") || !node.contains("allDependencies"))
      throw std::runtime_error("a manifest entry lacks its name, hash or dependencies");
    Entry entry;
    entry.name = node["name"].get<std::string>();
    auto hash = Hash128::Parse(node["hash"].get<std::string>());
    if (!hash) throw std::runtime_error("the hash of '" + entry.name + "' is not 32 hexadecimal digits");
    entry.hash = *hash;
    entry.dependencies = ReadNames(node, "dependencies");
    entry.allDependencies = ReadNames(node, "allDependencies");
    entries.push_back(std::move(entry));
  }
  // A repeated name makes the constructor throw std::invalid_argument, which is not a
  // std::runtime_error, so it is translated to keep the promise in the header.
  try {
    return std::make_shared<BundleManifest>(std::move(name), std::move(entries));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
}

std::string BundleManifest::Serialize() const {
  // ordered_json writes keys in insertion order, where plain json would sort them and put
  // allDependencies first.
  nlohmann::ordered_json bundles = nlohmann::ordered_json::array();
  for (const auto& entry : entries_) {
    bundles.push_back({{"name", entry.name},
                       {"hash", entry.hash.ToString()},
                       {"dependencies", entry.dependencies},
                       {"allDependencies", entry.allDependencies}});
  }
  nlohmann::ordered_json root;
  root["bundles"] = std::move(bundles);
  return root.dump();
}

std::vector<std::string> BundleManifest::AllBundles() const {
  std::vector<std::string> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

// The pointer leads into entries_, so it must not be kept past ReleaseData.
const BundleManifest::Entry* BundleManifest::Find(const std::string& bundle) const {
  auto it = index_.find(bundle);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

Hash128 BundleManifest::Hash(const std::string& bundle) const {
  const Entry* entry = Find(bundle);
  return entry ? entry->hash : Hash128{};
}

const std::vector<std::string>& BundleManifest::DirectDependencies(const std::string& bundle) const {
  // The function returns a reference, so an unlisted bundle needs an empty list that outlives the
  // call.
  static const std::vector<std::string> kNone;
  const Entry* entry = Find(bundle);
  return entry ? entry->dependencies : kNone;
}

const std::vector<std::string>& BundleManifest::AllDependencies(const std::string& bundle) const {
  static const std::vector<std::string> kNone;
  const Entry* entry = Find(bundle);
  return entry ? entry->allDependencies : kNone;
}

// The index holds positions in entries_, so the two are cleared together. Afterwards lookups
// answer as for an unlisted bundle.
void BundleManifest::ReleaseData() {
  index_.clear();
  entries_.clear();
}

}  // namespace engine
