#pragma once
// The record of one bundle in the bundle loader's registry: where it is opened from, its
// handle (empty while it is opening, and for good if the open failed), how many loads hold it,
// and the dependencies an asynchronous open walked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ContentBundle.h"

class AssetBundleObject {
 public:
  AssetBundleObject(std::string path, std::string file) : path(std::move(path)), fileName(std::move(file)) {}

  std::string path;
  std::string fileName;
  std::shared_ptr<engine::ContentBundle> assetBundle;
  int32_t refCount = 0;
  std::vector<std::string> dependencies;

  void Retain() { ++refCount; }
  // Drops one hold; the last one closes the handle (if any) and returns true.
  bool Release(bool unloadAllLoadedObjects);
  // Nothing without a handle.
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& name, engine::AssetType type) const;
};
