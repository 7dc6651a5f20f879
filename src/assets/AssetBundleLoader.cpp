// The bundle loader: file resolution, the manifest, offsets, the registry and its holds.

#include "assets/AssetBundleLoader.h"

#include <filesystem>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "common/CommonConfigs.h"
#include "formats/ModuleNaming.h"

namespace {

// The bundle's main asset: its file name without the extension.
std::string MainAssetName(const std::string& path) {
  // Only the last extension goes: "ui/a.b.prefabab" gives "a.b".
  return std::filesystem::path(path).stem().string();
}

bool IsFile(const std::string& path) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A downloaded manifest is outside input: dependency lists that loop would make the walks
// recurse for ever.
void CheckAcyclic(const engine::BundleManifest& manifest) {
  // `done` holds bundles whose dependencies are fully walked, `path` those on the current descent.
  // Meeting a name in `path` again is a cycle: with A needing B and B needing A, the second visit
  // to A fails to insert and throws. A bundle shared by two others is no cycle, since its second
  // visit ends at `done`.
  std::set<std::string> done, path;
  auto visit = [&](auto& self, const std::string& name) -> void {
    if (done.contains(name)) return;
    if (!path.insert(name).second)
      throw std::runtime_error("the bundle manifest's dependencies of '" + name + "' form a cycle");
    for (const auto& dependency : manifest.AllDependencies(name)) self(self, dependency);
    path.erase(name);
    done.insert(name);
  };
  // Starts from every bundle, because a cycle need not be reachable from the first one.
  for (const auto& name : manifest.AllBundles()) visit(visit, name);
}

}  // namespace

AssetBundleLoader::AssetBundleLoader() {
  LoadManifest();
}

// Whether a manifest is read depends on CommonConfigs::loadAssetMode, not on the mode given to
// AssetManager::initMode. The members are static, so a later loader returns at once when one is
// already there.
void AssetBundleLoader::LoadManifest() {
  if (CommonConfigs::loadAssetMode != AssetLoadMode::AssetBundler || manifest_) return;
  const std::string& persistent = CommonConfigs::gameDataAssetManifestPath();
  const std::string path = IsFile(persistent) ? persistent : CommonConfigs::StreamingAssetManifestPath();
  auto bundle = engine::ContentBundle::Open(path, 0);
  if (!bundle) throw std::runtime_error("no asset bundle manifest at " + path);
  auto loaded = bundle->LoadAsset<engine::BundleManifest>(std::string(engine::BundleManifest::kAssetName));
  bundle->Close(false);
  if (!loaded) throw std::runtime_error("the bundle " + path + " holds no asset bundle manifest");
  // Checked before it is stored, so a manifest that throws here leaves manifest_ empty and the
  // next loader reads again.
  CheckAcyclic(*loaded);
  manifest_ = std::move(loaded);
  // A bundle still read from the package was hashed by the package's manifest, which may differ
  // from the persistent one after an update.
  packagedManifest_ = manifest_;
  if (path == persistent) {
    const std::string packaged = CommonConfigs::StreamingAssetManifestPath();
    // A package without a readable manifest is no error: packagedManifest_ then stays the
    // persistent one. This manifest skips the cycle check because it only supplies hashes;
    // dependency lists come from manifest_.
    if (auto packagedBundle = IsFile(packaged) ? engine::ContentBundle::Open(packaged, 0) : nullptr) {
      if (auto own = packagedBundle->LoadAsset<engine::BundleManifest>(
              std::string(engine::BundleManifest::kAssetName)))
        packagedManifest_ = std::move(own);
      packagedBundle->Close(false);
    }
  }
}

uint64_t AssetBundleLoader::GetOffset(const engine::BundleManifest* manifest,
                                      const std::string& assetBundleName) {
  // Without a manifest there is no hash to derive an offset from, so the bundle is read from its
  // start.
  if (!manifest) return 0;
  return ModuleNaming::BundleOffset(manifest->Hash(assetBundleName), CommonConfigs::isABEncrypt);
}

const engine::BundleManifest* AssetBundleLoader::ManifestFor(const std::string& path) {
  // The added slash keeps a sibling folder from matching: with the root "/data/ab", "/data/ab2/x"
  // is not persistent. ResolvePath joins root and name the same way, so its downloaded paths do
  // match.
  bool persistent = path.rfind(CommonConfigs::gameDataAssetABRootPath() + "/", 0) == 0;
  return persistent || !packagedManifest_ ? manifest_.get() : packagedManifest_.get();
}

std::vector<std::string> AssetBundleLoader::AllDependencies(const std::string& abName) {
  return manifest_ ? manifest_->AllDependencies(abName) : std::vector<std::string>();
}

std::string AssetBundleLoader::ResolvePath(const std::string& abName) {
  std::string persistent = fmt::format("{0}/{1}", CommonConfigs::gameDataAssetABRootPath(), abName);
  if (IsFile(persistent)) return persistent;
  // Existence is not tested for the packaged path; a missing file shows up when the bundle is
  // opened.
  return fmt::format("{0}/{1}", CommonConfigs::StreamingAssetABRootPath(), abName);
}

std::shared_ptr<AssetBundleObject> AssetBundleLoader::Registered(const std::string& abName) const {
  auto it = assetBundleDict.find(abName);
  return it == assetBundleDict.end() ? nullptr : it->second;
}

// Adds one hold per call, which LoadAsset gives back through Release. A record made here keeps an
// empty dependency list, so an Unload walk over it releases that record alone.
std::shared_ptr<AssetBundleObject> AssetBundleLoader::OpenOrReuse(const std::string& abName) {
  auto record = Registered(abName);
  if (!record) {
    std::string path = ResolvePath(abName);
    record = std::make_shared<AssetBundleObject>(path, abName);
    record->assetBundle = engine::ContentBundle::Open(path, GetOffset(ManifestFor(path), abName));
    assetBundleDict[abName] = record;
  }
  record->Retain();
  return record;
}

std::shared_ptr<engine::Asset> AssetBundleLoader::LoadAsset(const std::string& abName,
                                                            engine::AssetType type) {
  const std::vector<std::string> dependencies = AllDependencies(abName);
  // Dependencies are opened before the bundle and stay held until its asset is loaded.
  for (const auto& dependency : dependencies) OpenOrReuse(dependency);
  auto record = OpenOrReuse(abName);
  auto asset = record->LoadAsset(MainAssetName(abName), type);
  for (const auto& dependency : dependencies)
    if (auto held = Registered(dependency); held && held->Release(false)) assetBundleDict.erase(dependency);
  // The comparison makes sure that the entry erased is the record released here, not another one
  // registered under the same name.
  if (record->Release(false) && Registered(abName) == record) assetBundleDict.erase(abName);
  return asset;
}

// Takes its name by value because the coroutine outlives the caller's argument. Example of the
// holds: X needs A and B, and A needs B. Loading X holds X once, A once and B twice, once for X's
// list and once for A's. Unload walks the same lists and brings all three back to zero.
engine::Routine AssetBundleLoader::LoadAssetBundleAsync(std::string abName, BundleCallback callback) {
  if (auto record = Registered(abName)) {
    // Another load holds it or is opening it: wait for the handle, unless that open fails.
    while (true) {
      // Tested before the handle, so that no hold is taken on a record already given up. Waiters
      // retain only once the handle is there; a failed open can therefore drop to zero holds and
      // unregister the record, which is what ends the wait here.
      if (Registered(abName) != record) {
        if (callback) callback(nullptr);
        co_return;
      }
      if (record->assetBundle) break;
      co_await engine::Wait::NextFrame();
    }
    record->Retain();
    record->dependencies = AllDependencies(abName);
    // Iterates over a copy because the loop suspends: another load of this bundle may meanwhile
    // assign record->dependencies again and invalidate the iterators.
    for (const auto& dependency : std::vector(record->dependencies))
      co_await LoadAssetBundleAsync(dependency, nullptr);
    if (callback) callback(record);
    co_return;
  }
  std::string path = ResolvePath(abName);
  auto record = std::make_shared<AssetBundleObject>(path, abName);
  record->Retain();
  // Registered and retained before the first suspension, so a second request for the same name
  // finds this record and waits instead of opening the file again.
  assetBundleDict[abName] = record;
  record->dependencies = AllDependencies(abName);
  for (const auto& dependency : std::vector(record->dependencies))
    co_await LoadAssetBundleAsync(dependency, nullptr);
  co_await CreateReq(record, path, abName, std::move(callback));
}

engine::Routine AssetBundleLoader::CreateReq(std::shared_ptr<AssetBundleObject> ab, std::string path,
                                             std::string abName, BundleCallback callback) {
  auto request = engine::ContentBundle::OpenAsync(path, GetOffset(ManifestFor(path), abName));
  co_await *request;
  // Setting the handle releases the loads polling for it in LoadAssetBundleAsync.
  ab->assetBundle = request->Bundle();
  if (!ab->assetBundle) {
    // The engine has logged why. Give back what this open took, so nobody waits for it.
    UnloadAssetBundle(abName);
    // Called after the release, so a callback that asks for the bundle again starts a new open
    // rather than waiting on the failed record.
    if (callback) callback(nullptr);
    co_return;
  }
  if (callback) callback(ab);
}

engine::Routine AssetBundleLoader::LoadAssetAsync(std::string abName, engine::AssetType type,
                                                  Callback callback) {
  std::shared_ptr<AssetBundleObject> record;
  // Capturing the local by reference works because this coroutine's frame stays alive while it
  // awaits the open.
  co_await LoadAssetBundleAsync(abName,
                                [&record](std::shared_ptr<AssetBundleObject> r) { record = std::move(r); });
  // A failed open has already returned its holds, so there is nothing to unload on this path.
  if (!record) {
    if (callback) callback(nullptr);
    co_return;
  }
  auto request = record->assetBundle->LoadAssetAsync(MainAssetName(record->path), type);
  co_await *request;
  // The asset is handed over while the bundle is still held; only then does the walk give back the
  // holds of this load.
  if (callback) callback(request->GetAsset());
  UnloadAssetBundle(abName);
}

void AssetBundleLoader::Unload(const std::string& abName, bool unloadAllLoadedObjects) {
  auto record = Registered(abName);
  if (!record) return;
  // Recursion ends because CheckAcyclic refused manifests with loops. A name that is not
  // registered is skipped by the return above.
  for (const auto& dependency : std::vector(record->dependencies)) Unload(dependency, unloadAllLoadedObjects);
  if (record->Release(unloadAllLoadedObjects) && Registered(abName) == record) assetBundleDict.erase(abName);
}

void AssetBundleLoader::UnloadAssetBundle(const std::string& abName) {
  Unload(abName, false);
}
void AssetBundleLoader::UnloadAsset(const std::string& abName) {
  Unload(abName, true);
}
