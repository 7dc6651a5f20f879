#pragma once
// The bundle manifest: the asset "AssetBundleManifest" of a manifest bundle. It lists the
// bundles of a content set in order, each with the hash of its archive and its dependencies
// (the direct ones, and all of them, direct and indirect). Its bytes are compact JSON:
//
//   {"bundles":[{"name":"ui/x.prefabab","hash":"<32 hex digits>",
//                "dependencies":["ui/atlas.ab"],"allDependencies":["fonts.ab","ui/atlas.ab"]}]}

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Asset.h"
#include "formats/Hash128.h"

namespace engine {

class BundleManifest : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Manifest;
  static constexpr std::string_view kAssetName = "AssetBundleManifest";

  struct Entry {
    std::string name;
    Hash128 hash;
    std::vector<std::string> dependencies;
    std::vector<std::string> allDependencies;
  };

  // Throws std::invalid_argument when two entries share a name.
  BundleManifest(std::string name, std::vector<Entry> entries);

  // Throws std::runtime_error when the bytes are not a manifest.
  static std::shared_ptr<BundleManifest> Parse(std::string name, std::string_view bytes);
  std::string Serialize() const;

  std::vector<std::string> AllBundles() const;
  bool Contains(const std::string& bundle) const { return index_.contains(bundle); }
  // All zeros for a bundle the manifest does not list.
  Hash128 Hash(const std::string& bundle) const;
  // Empty for a bundle the manifest does not list.
  const std::vector<std::string>& DirectDependencies(const std::string& bundle) const;
  const std::vector<std::string>& AllDependencies(const std::string& bundle) const;

 protected:
  void ReleaseData() override;

 private:
  const Entry* Find(const std::string& bundle) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

}  // namespace engine
