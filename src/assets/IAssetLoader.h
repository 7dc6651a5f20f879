#pragma once
// The loader interface of the asset subsystem, one implementation per load mode. The asset
// type is passed as an engine::AssetType; a result of another type is nothing.

#include <functional>
#include <memory>
#include <string>

#include "engine/Asset.h"
#include "engine/Routine.h"

class IAssetLoader {
 public:
  using Callback = std::function<void(std::shared_ptr<engine::Asset>)>;

  virtual ~IAssetLoader() = default;

  // A frame routine for the caller to run; when it ends, callback has had the asset (or
  // nothing). The loader must outlive the routine.
  virtual engine::Routine LoadAssetAsync(std::string abName, engine::AssetType type, Callback callback) = 0;
  virtual std::shared_ptr<engine::Asset> LoadAsset(const std::string& abName, engine::AssetType type) = 0;
  // Releases one hold on the bundle and its dependencies, destroying the bundle's loaded
  // assets when its count reaches zero.
  virtual void UnloadAsset(const std::string& abName) = 0;
};
