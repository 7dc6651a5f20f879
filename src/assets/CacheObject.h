#pragma once
// One entry of the asset manager's cache: the asset it keeps alive, the key it was pushed
// under and the realtime clock (seconds since the app started) of its last push.

#include <memory>
#include <string>

#include "engine/Asset.h"

class CacheObject {
 public:
  CacheObject(std::string name, std::shared_ptr<engine::Asset> obj)
      : cacheObj(std::move(obj)), cacheName(std::move(name)) {}

  float startTick = 0;
  std::shared_ptr<engine::Asset> cacheObj;
  std::string cacheName;

  void UpdateTick();
};
