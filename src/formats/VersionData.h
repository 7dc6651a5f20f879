#pragma once
// The version records of the two content sets and their file form. A version file is one
// compact JSON object, keys in this order:
//   {"isExtractAll":true,"isDownloadAll":true,"files":{"l_main.sc":"<32 hex digits>",...},
//    "patchVersion":21}
// The resource record writes "packageVersion" then "resVersion" where the script record
// writes "patchVersion". "files" keeps the order in which names were added.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Velmora {

// File name → MD5 text, in insertion order, with lookup by name.
class VersionFiles {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds the name at the end, or replaces its MD5 where it already is.
  void Set(std::string name, std::string md5);
  // The MD5 listed for the name, or nullptr.
  const std::string* Find(const std::string& name) const;
  void clear();
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }
  bool operator==(const VersionFiles& other) const { return entries_ == other.entries_; }

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

class VersionData {
 public:
  bool isExtractAll = false;
  bool isDownloadAll = false;
  VersionFiles files;

  virtual ~VersionData() = default;

  virtual nlohmann::ordered_json Serialize() const;
  // Fills the record from a parsed version object; an absent key reads as false, 0 or no
  // files. Throws std::runtime_error when the node is not an object or a member has the
  // wrong type; the record is then left as it was.
  virtual void Deserialize(const nlohmann::ordered_json& node);

  // The compact text of Serialize().
  std::string ToText() const;
  // Parses a version file's text and deserializes it; throws std::runtime_error on a text
  // that is not a version object.
  void FromText(std::string_view text);

 protected:
  VersionData() = default;
  VersionData(const VersionData&) = default;
  VersionData& operator=(const VersionData&) = default;
  // Checks the node's shape before any field changes, so a broken text changes nothing.
  static void CheckShape(const nlohmann::ordered_json& node, std::initializer_list<const char*> numbers);
  static int32_t ReadNumber(const nlohmann::ordered_json& node, const char* key);
};

class ResVersionData : public VersionData {
 public:
  int32_t packageVersion = 1;
  int32_t resVersion = 0;

  nlohmann::ordered_json Serialize() const override;
  void Deserialize(const nlohmann::ordered_json& node) override;
};

class ScriptVersionData : public VersionData {
 public:
  int32_t patchVersion = 0;

  nlohmann::ordered_json Serialize() const override;
  void Deserialize(const nlohmann::ordered_json& node) override;
};

}  // namespace Velmora
