// The process-wide table of mixer groups.

#include "engine/audio/MixerGroup.h"

#include <map>
#include <mutex>

namespace engine {

std::shared_ptr<MixerGroup> MixerGroup::Named(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<MixerGroup>> groups;
  std::lock_guard lock(mutex);
  auto& group = groups[name];
  if (!group) group = std::make_shared<MixerGroup>(name);
  return group;
}

}  // namespace engine
