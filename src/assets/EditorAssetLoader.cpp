// The Editor-mode loader of a device build.

#include "assets/EditorAssetLoader.h"

// Both load paths end here, so the synchronous and asynchronous results stay the same.
std::shared_ptr<engine::Asset> EditorAssetLoader::load(const std::string&, engine::AssetType) {
  return nullptr;
}

std::shared_ptr<engine::Asset> EditorAssetLoader::LoadAsset(const std::string& abName,
                                                            engine::AssetType type) {
  return load(abName, type);
}

engine::Routine EditorAssetLoader::LoadAssetAsync(std::string abName, engine::AssetType type,
                                                  Callback callback) {
  // The callback runs before the routine first suspends, so the caller must be ready for its
  // result by then.
  if (callback) callback(load(abName, type));
  co_await engine::Wait::NextFrame();
}
