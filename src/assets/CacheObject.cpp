// Cache entries: the time of the last push.

#include "assets/CacheObject.h"

#include "engine/Time.h"

void CacheObject::UpdateTick() {
  startTick = static_cast<float>(engine::Time::realtimeSinceStartup);
}
