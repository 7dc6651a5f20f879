// Bundle archives built with libzip in memory, and the manifest bundle.

#include "pack/BundleWriter.h"

#include <openssl/evp.h>
#include <zip.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "formats/ModuleNaming.h"

namespace pack {
namespace {

// 1980-01-01 00:00:00, the earliest time the archive format can hold.
constexpr zip_uint16_t kDosTime = 0;
// Year since 1980 in the bits from 9 up, month in bits 5 to 8, day in bits 0 to 4: 0 + 32 + 1 =
// 33.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

std::runtime_error ZipError(const std::string& what, zip_error_t* error) {
  return std::runtime_error(what + ": " + zip_error_strerror(error));
}

// Reads the whole of an in-memory source that libzip has written.
std::string SourceBytes(zip_source_t* source) {
  if (zip_source_open(source) != 0) throw ZipError("cannot read the archive", zip_source_error(source));
  std::string bytes;
  char buffer[16384];
  zip_int64_t n;
  // Ends on 0 at the end of the data or on a negative count on failure, so n still tells the two
  // apart after the source is closed.
  while ((n = zip_source_read(source, buffer, sizeof buffer)) > 0)
    bytes.append(buffer, static_cast<size_t>(n));
  zip_source_close(source);
  if (n < 0) throw ZipError("cannot read the archive", zip_source_error(source));
  return bytes;
}

void CheckAssets(const std::vector<BundleAsset>& assets) {
  if (assets.empty()) throw std::invalid_argument("a bundle needs at least one asset");
  // Views into the assets' own names, which outlive this set.
  std::set<std::string_view> names;
  for (const auto& asset : assets) {
    // A zip entry whose name ends in "/" stands for a folder, and the format keeps the name's
    // length in 16 bits, hence the limit of 65535 bytes.
    if (asset.name.empty() || asset.name.back() == '/' || asset.name.size() > 0xFFFF)
      throw std::invalid_argument("'" + asset.name + "' cannot name an asset");
    if (!names.insert(asset.name).second)
      throw std::invalid_argument("the asset name '" + asset.name + "' is used twice");
  }
}

}  // namespace

// Opens an archive over a growing memory buffer and adds one entry per asset; the compressing and
// writing happen in zip_close, after which the buffer is read back.
std::string BundleWriter::Archive(const std::vector<BundleAsset>& assets) {
  CheckAssets(assets);
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> target(
      zip_source_buffer_create(nullptr, 0, 0, &error), zip_source_free);
  if (!target) throw ZipError("cannot make an archive", &error);
  zip_source_keep(target.get());  // it outlives the archive that writes into it
  zip_t* zip = zip_open_from_source(target.get(), ZIP_TRUNCATE, &error);
  if (!zip) {
    zip_source_free(target.get());  // drops the extra hold taken above
    throw ZipError("cannot make an archive", &error);
  }
  // Never returns. The message is built before zip_discard, because the text from zip_strerror
  // belongs to the archive that is freed there.
  auto fail = [&](const std::string& what) {
    std::runtime_error e(what + ": " + zip_strerror(zip));
    zip_discard(zip);
    throw e;
  };
  for (const auto& asset : assets) {
    // The archive reads the bytes when it is written out, below, while `assets` is alive.
    zip_source_t* data = zip_source_buffer(zip, asset.bytes.data(), asset.bytes.size(), 0);
    if (!data) fail("cannot add " + asset.name);
    zip_int64_t index = zip_file_add(zip, asset.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the data source only when adding succeeds, so here it must be freed
      // by hand.
      zip_source_free(data);
      fail("cannot add " + asset.name);
    }
    const auto i = static_cast<zip_uint64_t>(index);
    std::string_view type = engine::AssetTypeName(asset.type);
    // An entry without a set time would get the current one, and two runs over the same assets
    // would differ in their bytes, their MD5 and the leading bytes made from it.
    if (zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0) != 0 ||
        zip_file_set_comment(zip, i, type.data(), static_cast<zip_uint16_t>(type.size()), 0) != 0 ||
        zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0)
      fail("cannot add " + asset.name);
  }
  // A failed close leaves the archive open, so fail can still read its error and discard it.
  if (zip_close(zip) != 0) fail("cannot write the archive");
  return SourceBytes(target.get());
}

engine::Hash128 BundleWriter::Md5(std::string_view bytes) {
  engine::Hash128 hash;
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), hash.bytes.data(), &size, EVP_md5(), nullptr) != 1 || size != 16)
    throw std::runtime_error("MD5 failed");
  return hash;
}

std::string BundleWriter::LeadingBytes(const engine::Hash128& hash) {
  std::string bytes(ModuleNaming::BundleOffset(hash, true), '\0');
  // With a length of 20, bytes 0 to 15 are the hash and bytes 16 to 19 repeat its first four.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(hash.bytes[i % 16]);
  return bytes;
}

BuiltBundle BundleWriter::Bundle(const std::vector<BundleAsset>& assets, bool withOffset) {
  BuiltBundle built;
  std::string archive = Archive(assets);
  // Taken from the archive alone, since the length and content of the leading bytes depend on it,
  // and before the archive may be moved away below.
  built.hash = Md5(archive);
  built.file = withOffset ? LeadingBytes(built.hash) + archive : std::move(archive);
  return built;
}

// Finds all dependencies by a depth-first walk from each bundle, keeping finished lists so that a
// shared dependency is worked out once.
std::string BundleWriter::Manifest(const std::vector<ManifestBundle>& bundles) {
  // Points into the caller's list, which stays unchanged during the call.
  std::unordered_map<std::string, const ManifestBundle*> byName;
  for (const auto& bundle : bundles)
    if (!byName.emplace(bundle.name, &bundle).second)
      throw std::invalid_argument("the bundle '" + bundle.name + "' is listed twice");

  // Finished lists by bundle name. resolve returns references into this map; they stay valid while
  // it grows, because unordered_map does not move its elements.
  std::unordered_map<std::string, std::vector<std::string>> all;
  // The bundles on the path being walked now; meeting one of them again means a cycle.
  std::set<std::string> visiting;
  std::function<const std::vector<std::string>&(const ManifestBundle&)> resolve =
      [&](const ManifestBundle& bundle) -> const std::vector<std::string>& {
    // Must come before the cycle check. A finished bundle reached by a second path is just shared,
    // not circular.
    if (auto it = all.find(bundle.name); it != all.end()) return it->second;
    if (!visiting.insert(bundle.name).second)
      throw std::invalid_argument("the bundle '" + bundle.name + "' depends on itself");
    std::vector<std::string> list;
    std::set<std::string> inList;
    for (const auto& dependency : bundle.dependencies) {
      auto found = byName.find(dependency);
      if (found == byName.end())
        throw std::invalid_argument("'" + bundle.name + "' depends on '" + dependency +
                                    "', which is not listed");
      // What a dependency needs goes in ahead of it. If A needs B and C, and both need D, the list
      // for A becomes D, B, C; the second D is dropped by inList.
      for (const auto& indirect : resolve(*found->second))
        if (inList.insert(indirect).second) list.push_back(indirect);
      if (inList.insert(dependency).second) list.push_back(dependency);
    }
    // Off the path again, now that its whole subtree is done.
    visiting.erase(bundle.name);
    return all.emplace(bundle.name, std::move(list)).first->second;
  };

  std::vector<engine::BundleManifest::Entry> entries;
  entries.reserve(bundles.size());
  for (const auto& bundle : bundles)
    entries.push_back({bundle.name, bundle.hash, bundle.dependencies, resolve(bundle)});
  engine::BundleManifest manifest(std::string(engine::BundleManifest::kAssetName), std::move(entries));
  return Archive(
      {{std::string(engine::BundleManifest::kAssetName), engine::AssetType::Manifest, manifest.Serialize()}});
}

}  // namespace pack
