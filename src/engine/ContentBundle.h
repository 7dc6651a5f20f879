#pragma once
// Content bundles: files that hold assets by name and type.
//
// File layout: `offset` leading bytes, which are never read (the opener is told how many),
// followed by a zip archive that runs to the end of the file. Each archive entry is one asset:
// the entry's name is the asset's name (raw bytes, UTF-8 by convention) and the entry's comment
// is the asset's type word (see AssetTypeName: "text", "template", ... "manifest"). Entries
// are stored or deflated; the entry's bytes are the asset's data (a text asset's bytes, a
// manifest's JSON, ...). An archive without entries, or whose entries lack a known type, repeat
// a name, or do not start exactly at the given offset, does not open.
//
// Opening reads the archive into memory, so the file may be replaced while the bundle is open.
// Every open bundle is in a process-wide registry until it is closed; CloseAll closes them all.
// Loading the same asset again while it is alive gives the same object. Closing with
// destroyLoadedAssets destroys every asset loaded from the bundle; without it they live on.
// Failures are logged (engine::Log::Error) and give nothing; nothing here throws at a caller
// for a bad file.
//
// Thread safety: a bundle may be used from any thread; asynchronous opens and loads do their
// reading on a worker thread and are observed through AsyncOperation::IsDone.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/Asset.h"
#include "engine/AsyncOperation.h"

namespace engine {

class ContentBundle;

class BundleOpenOperation : public AsyncOperation {
 public:
  // The opened bundle once done; nothing before that or when the open failed.
  std::shared_ptr<ContentBundle> Bundle() const { return IsDone() ? bundle_ : nullptr; }

 private:
  friend class ContentBundle;
  std::shared_ptr<ContentBundle> bundle_;
  std::jthread worker_;  // last, so that it is joined before the result goes
};

class AssetLoadOperation : public AsyncOperation {
 public:
  // The loaded asset once done; nothing before that, on a failure or a type mismatch.
  std::shared_ptr<Asset> GetAsset() const { return IsDone() ? asset_ : nullptr; }
  template <class T>
  std::shared_ptr<T> Get() const {
    return AssetAs<T>(GetAsset());
  }

 private:
  friend class ContentBundle;
  std::shared_ptr<Asset> asset_;
  std::jthread worker_;
};

class ContentBundle : public std::enable_shared_from_this<ContentBundle> {
 public:
  // Opens the file at `offset`; nothing (and a log line) when it is missing, shorter than the
  // offset, or not a bundle there.
  static std::shared_ptr<ContentBundle> Open(const std::string& path, uint64_t offset);
  static std::shared_ptr<BundleOpenOperation> OpenAsync(const std::string& path, uint64_t offset);
  // Closes every open bundle. An asynchronous open still in flight is not affected.
  static void CloseAll(bool destroyLoadedAssets);
  static size_t OpenCount();

  // Makes the assets of a type the core does not read (sounds, materials, models) from their
  // bytes; `sibling` loads another asset of the same bundle (a bank's clips). The subsystem
  // that owns the type installs it before bundles open; it may run on a loading thread.
  using Sibling = std::function<std::shared_ptr<Asset>(const std::string& name, AssetType type)>;
  using Decoder = std::function<std::shared_ptr<Asset>(const std::string& name, std::string bytes,
                                                       const Sibling& sibling)>;
  static void SetDecoder(AssetType type, Decoder decoder);

  ContentBundle(const ContentBundle&) = delete;
  ContentBundle& operator=(const ContentBundle&) = delete;
  ~ContentBundle();

  const std::string& Path() const { return path_; }
  bool IsOpen() const;

  // The asset of that name and type; nothing when the bundle has none of that type.
  std::shared_ptr<Asset> LoadAsset(const std::string& name, AssetType type);
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& name) {
    return AssetAs<T>(LoadAsset(name, T::kType));
  }
  std::shared_ptr<AssetLoadOperation> LoadAssetAsync(const std::string& name, AssetType type);
  // Every asset of the bundle, in archive order.
  std::vector<std::shared_ptr<Asset>> LoadAllAssets();

  // Later loads give nothing. Only the first call acts.
  void Close(bool destroyLoadedAssets);

 private:
  struct Archive;
  struct Entry {
    uint64_t index;
    AssetType type;
    std::string name;
  };

  ContentBundle(std::string path, std::unique_ptr<Archive> archive, std::vector<Entry> entries);
  static std::shared_ptr<ContentBundle> Read(const std::string& path, uint64_t offset);
  std::shared_ptr<Asset> Load(const Entry& entry);

  const std::string path_;
  const std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
  mutable std::mutex mutex_;  // guards archive_ (libzip is not thread-safe) and loaded_
  std::unique_ptr<Archive> archive_;
  std::unordered_map<std::string, std::weak_ptr<Asset>> loaded_;
};

}  // namespace engine
