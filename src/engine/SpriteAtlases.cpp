// The atlas registry and the late atlas request.

#include "engine/SpriteAtlases.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace engine {
namespace {

// The mutex guards all the other members. Handlers sit in a vector, so they are called in the
// order they were added.
struct State {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<SpriteAtlas>> atlases;
  std::vector<std::pair<int, SpriteAtlases::Handler>> handlers;
  int nextId = 1;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void SpriteAtlases::Register(std::shared_ptr<SpriteAtlas> atlas) {
  // Declared before the lock, so the replaced atlas is released after the mutex is unlocked; its
  // destructor then does not run under the lock.
  std::shared_ptr<SpriteAtlas> replaced;
  std::lock_guard lock(state().mutex);
  auto& slot = state().atlases[atlas->AtlasName()];
  replaced = std::exchange(slot, std::move(atlas));
}

std::shared_ptr<SpriteAtlas> SpriteAtlases::Find(const std::string& atlasName) {
  std::lock_guard lock(state().mutex);
  auto it = state().atlases.find(atlasName);
  if (it == state().atlases.end() || it->second->IsDestroyed()) return nullptr;
  return it->second;
}

// With several handlers each gets the same receiver, so it may be called more than once for one
// request.
void SpriteAtlases::Request(const std::string& atlasName, const Receiver& receiver) {
  if (auto atlas = Find(atlasName)) return receiver(std::move(atlas));
  std::vector<Handler> handlers;
  {
    // The handlers are copied and then called without the lock. The mutex is not recursive, so a
    // handler that registers an atlas would otherwise deadlock. One removed during the loop still
    // runs from the copy.
    std::lock_guard lock(state().mutex);
    for (const auto& [id, handler] : state().handlers) handlers.push_back(handler);
  }
  if (handlers.empty()) return receiver(nullptr);
  for (const auto& handler : handlers) handler(atlasName, receiver);
}

int SpriteAtlases::AddLateRequestHandler(Handler handler) {
  std::lock_guard lock(state().mutex);
  int id = state().nextId++;
  state().handlers.emplace_back(id, std::move(handler));
  return id;
}

void SpriteAtlases::RemoveLateRequestHandler(int id) {
  // Like the replaced atlas in Register, the removed handler and whatever it captured are
  // destroyed after the unlock.
  Handler removed;
  std::lock_guard lock(state().mutex);
  auto& handlers = state().handlers;
  for (auto it = handlers.begin(); it != handlers.end(); ++it)
    if (it->first == id) {
      removed = std::move(it->second);
      handlers.erase(it);
      break;
    }
}

size_t SpriteAtlases::UnloadUnused() {
  std::vector<std::shared_ptr<SpriteAtlas>> unused;
  size_t forgotten = 0;
  {
    std::lock_guard lock(state().mutex);
    auto& atlases = state().atlases;
    for (auto it = atlases.begin(); it != atlases.end();) {
      // A count of 1 means only the map owns the atlas, and the held lock keeps Find from handing
      // out another reference meanwhile.
      if (it->second->IsDestroyed() || (it->second.use_count() == 1 && !it->second->PartsInUse())) {
        // Atlases already destroyed are just dropped from the map, though they count as forgotten
        // too.
        if (!it->second->IsDestroyed()) unused.push_back(std::move(it->second));
        it = atlases.erase(it);
        ++forgotten;
      } else {
        ++it;
      }
    }
  }
  // Destroy runs after the lock is released, so it does not hold up other threads using the
  // registry.
  for (auto& atlas : unused) atlas->Destroy();
  return forgotten;
}

// Includes destroyed atlases that UnloadUnused has not yet removed.
size_t SpriteAtlases::LoadedCount() {
  std::lock_guard lock(state().mutex);
  return state().atlases.size();
}

size_t UnloadUnusedAssets() {
  return SpriteAtlases::UnloadUnused();
}

}  // namespace engine
