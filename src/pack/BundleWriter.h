#pragma once
// Writes content bundles in the layout that engine::ContentBundle reads: leading bytes, then a
// zip archive with one entry per asset (entry name = asset name, entry comment = type word,
// deflated, every timestamp 1980-01-01 00:00, no extra fields). The same assets always give the
// same bytes, so that a content update only carries bundles that really changed.
//
// Leading bytes: as many as the bundle offset rule gives for the archive's MD5 (with offsets
// on); byte i is byte i mod 16 of that MD5.

#include <string>
#include <vector>

#include "engine/Asset.h"
#include "engine/BundleManifest.h"
#include "formats/Hash128.h"

namespace pack {

struct BundleAsset {
  std::string name;
  engine::AssetType type;
  std::string bytes;
};

struct BuiltBundle {
  std::string file;      // the whole file: leading bytes and archive
  engine::Hash128 hash;  // MD5 of the archive, as the manifest records it
};

struct ManifestBundle {
  std::string name;
  engine::Hash128 hash;
  std::vector<std::string> dependencies;  // direct ones
};

class BundleWriter {
 public:
  // Entries in the given order. Throws std::invalid_argument for no assets, an empty or
  // repeated name, or a name ending in "/".
  static std::string Archive(const std::vector<BundleAsset>& assets);
  static BuiltBundle Bundle(const std::vector<BundleAsset>& assets, bool withOffset);
  static std::string LeadingBytes(const engine::Hash128& hash);

  // The manifest bundle (no leading bytes) listing `bundles` in order with their direct
  // dependencies and all their dependencies; in the latter each bundle comes after the ones
  // it depends on.
  // Throws std::invalid_argument for a dependency that is not listed or a cycle.
  static std::string Manifest(const std::vector<ManifestBundle>& bundles);

  static engine::Hash128 Md5(std::string_view bytes);
};

}  // namespace pack
