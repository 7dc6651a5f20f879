#pragma once
// The loader of AssetBundler mode. It opens content bundles from the persistent data folder or,
// failing that, the packaged content folder, each at the offset the bundle offset rule gives
// for its hash in the manifest of the folder it is read from, every dependency before the
// bundle itself; the dependency lists are those of the persistent manifest when there is one. The registry
// holds each open or opening bundle with a count of the loads that hold it; a bundle is closed
// as soon as none does. The asset of a bundle is the one named after the bundle's file without
// its extension (ui/x.prefabab holds x).
//
// Holds: an asynchronous open of X holds X once and each dependency once for every dependency
// list it stands in (X's and, recursively, its dependencies'); the release after the load walks
// the same lists, so every count returns to where it was. A synchronous load holds X and each
// of X's dependencies once, and releases them before it returns.
//
// An asynchronous load whose bundle cannot be opened calls back with nothing, releases every
// hold it took and unregisters the record, so that a later request tries again; loads that
// waited for that record get nothing too.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/AssetBundleObject.h"
#include "assets/IAssetLoader.h"
#include "engine/BundleManifest.h"

class AssetBundleLoader : public IAssetLoader {
 public:
  // Loads the bundle manifest if loadAssetMode is AssetBundler and no loader has loaded it yet;
  // throws std::runtime_error when there is none in either folder, or when its dependency lists
  // form a cycle.
  AssetBundleLoader();

  engine::Routine LoadAssetAsync(std::string abName, engine::AssetType type, Callback callback) override;
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& abName, engine::AssetType type) override;
  void UnloadAsset(const std::string& abName) override;

  // One per process, shared by every loader; empty until a loader loads it.
  static const std::shared_ptr<engine::BundleManifest>& manifest() { return manifest_; }
  // After the content folders' bundles were repacked in place (live reload): reads both
  // manifests again when they had been read, so that later opens find the new hashes and
  // offsets. Bundles open now stay open. On a failure the manifests stay as they were and
  // std::runtime_error is thrown.
  static void ReloadManifests();

  // Every bundle that a load holds or is opening, by bundle name.
  std::map<std::string, std::shared_ptr<AssetBundleObject>> assetBundleDict;

 private:
  using BundleCallback = std::function<void(std::shared_ptr<AssetBundleObject>)>;

  engine::Routine LoadAssetBundleAsync(std::string abName, BundleCallback callback);
  engine::Routine CreateReq(std::shared_ptr<AssetBundleObject> ab, std::string path, std::string abName,
                            BundleCallback callback);
  void UnloadAssetBundle(const std::string& abName);
  // The release walk of both unloads.
  void Unload(const std::string& abName, bool unloadAllLoadedObjects);
  std::shared_ptr<AssetBundleObject> OpenOrReuse(const std::string& abName);
  std::shared_ptr<AssetBundleObject> Registered(const std::string& abName) const;

  static void LoadManifest();
  static uint64_t GetOffset(const engine::BundleManifest* manifest, const std::string& assetBundleName);
  // The manifest that hashed the bundle file at `path`: the persistent one for a downloaded
  // file, the package's for a packaged one.
  static const engine::BundleManifest* ManifestFor(const std::string& path);
  static std::vector<std::string> AllDependencies(const std::string& abName);
  static std::string ResolvePath(const std::string& abName);

  static inline std::shared_ptr<engine::BundleManifest> manifest_;
  static inline std::shared_ptr<engine::BundleManifest> packagedManifest_;
};
