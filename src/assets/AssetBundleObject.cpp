// Bundle records: holds and loads.

#include "assets/AssetBundleObject.h"

// A failed open has no handle, yet its last release still returns true so the record gets erased.
// A count already below zero closes nothing.
bool AssetBundleObject::Release(bool unloadAllLoadedObjects) {
  if (--refCount != 0) return false;
  if (assetBundle) assetBundle->Close(unloadAllLoadedObjects);
  return true;
}

std::shared_ptr<engine::Asset> AssetBundleObject::LoadAsset(const std::string& name,
                                                            engine::AssetType type) const {
  return assetBundle ? assetBundle->LoadAsset(name, type) : nullptr;
}
