// The process-wide table of mixer groups.

#include "engine/audio/MixerGroup.h"

#include <map>
#include <mutex>

namespace engine {

std::shared_ptr<MixerGroup> MixerGroup::Named(const std::string& name) {
  // Never destroyed: a bundle worker still decoding a bank while the process exits may ask.
  struct Table {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<MixerGroup>> groups;
  };
  static Table* table = new Table;
  std::lock_guard lock(table->mutex);
  auto& group = table->groups[name];
  if (!group) group = std::make_shared<MixerGroup>(name);
  return group;
}

}  // namespace engine
