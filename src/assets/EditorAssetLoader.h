#pragma once
// The loader of Editor mode. Reading source assets by path is a facility of editor builds;
// this build has none, so every load gives nothing.

#include "assets/IAssetLoader.h"

class EditorAssetLoader : public IAssetLoader {
 public:
  // Calls back with nothing at once, then ends one frame later.
  engine::Routine LoadAssetAsync(std::string abName, engine::AssetType type, Callback callback) override;
  std::shared_ptr<engine::Asset> LoadAsset(const std::string& abName, engine::AssetType type) override;
  void UnloadAsset(const std::string&) override {}

 private:
  std::shared_ptr<engine::Asset> load(const std::string& path, engine::AssetType type);
};
