// The pool manager: pools by template, spawn completions and the status lines.

#include "assets/PoolManager.h"

#include <stdexcept>

#include <fmt/format.h>

#include "common/Log.h"
#include "engine/Instantiate.h"

namespace Dravik {

PoolManager::Pool* PoolManager::PoolOf(const engine::Template* prefab) const {
  auto it = pools_.find(prefab);
  return it == pools_.end() ? nullptr : it->second;
}

std::shared_ptr<engine::SceneObject> PoolManager::Make(const engine::Template& prefab) const {
  // Slots are filled frames after they were queued, so the template is checked at each making and
  // not just when the pool is set up.
  if (prefab.IsDestroyed()) {
    GM::Log::w("The template " + prefab.ObjectName() + " was destroyed; its pool makes no more objects");
    return nullptr;
  }
  // A null result makes the pool's frame step fail the slot and go on. An exception let through
  // would leave that step before the slot is taken off its queue, and the same slot would be tried
  // again and again.
  try {
    // The lock holds the parent for the length of the call; with root unset or gone, the copy is
    // made without a parent.
    auto parent = root.lock();
    return engine::Instantiate(prefab, parent.get(), true);
  } catch (const std::exception& e) {
    GM::Log::w("The pool of " + prefab.ObjectName() + " cannot make an object: " + e.what());
    return nullptr;
  }
}

void PoolManager::WarmPool(const std::shared_ptr<engine::Template>& prefab, int size) {
  if (!prefab) return;
  if (PoolOf(prefab.get()))
    throw std::invalid_argument("Pool for prefab " + prefab->ObjectName() + " has already been created");
  // The pool lives as long as the manager, and prefabLookup holds the template as long.
  const engine::Template* t = prefab.get();
  // The constructor just queues the slots and runs no factory, so the hand-out step can still be
  // set afterwards: the slots hold its address, not a copy. A size of zero or less gives a pool
  // with no slots.
  auto pool = std::make_unique<Pool>([this, t] { return Make(*t); }, size);
  pool->handOut = [this, p = pool.get()](const std::shared_ptr<engine::SceneObject>& object) {
    // Returning false leaves the slot marked used, so later claims pass it by instead of meeting
    // the same destroyed object.
    if (object->IsDestroyed()) {
      GM::Log::w("A pooled " + object->Name() + " was destroyed; its spawn is dropped");
      return false;
    }
    object->SetActive(true);
    // Tracking comes before the completion runs, so a completion may release its object at once.
    Track(object, p);
    dirty = true;
    return true;
  };
  // pools_ is an index of plain pointers into what prefabLookup owns; the pool is on the heap, so
  // growth of that vector does not move it.
  pools_.emplace(t, pool.get());
  prefabLookup.emplace_back(prefab, std::move(pool));
  dirty = true;
}

void PoolManager::SpawnObjectAsync(const std::shared_ptr<engine::Template>& prefab,
                                   SpawnCallback onSpawnComplete) {
  if (!prefab) throw std::invalid_argument("SpawnObjectAsync needs a template");
  Pool* pool = PoolOf(prefab.get());
  if (!pool) {
    WarmPool(prefab, 1);
    pool = PoolOf(prefab.get());
  }
  // The completion may run inside this call, when a free slot already holds an object. A pool just
  // made above has an empty slot, so its first spawn waits for Update.
  pool->GetItemAsync(std::move(onSpawnComplete));
}

void PoolManager::Track(const std::shared_ptr<engine::SceneObject>& object, Pool* pool) {
  // Entries come and go with every spawn and release: reuse the last one released.
  if (spare_.empty()) {
    instanceLookup[object] = pool;
    return;
  }
  // A node outside the map may have its key changed, and putting it back needs no new allocation.
  spare_.key() = object;
  spare_.mapped() = pool;
  auto result = instanceLookup.insert(std::move(spare_));
  if (result.inserted) return;
  // The object was tracked already: its entry gets the new pool, and the unused node is kept with
  // its key emptied so that it does not hold the object alive.
  result.position->second = pool;
  spare_ = std::move(result.node);
  spare_.key() = nullptr;
}

void PoolManager::ReleaseObject(const std::shared_ptr<engine::SceneObject>& clone) {
  if (!clone) throw std::invalid_argument("ReleaseObject needs an object");
  // The object is deactivated even when no pool turns out to know it.
  clone->SetActive(false);
  auto it = instanceLookup.find(clone);
  if (it == instanceLookup.end()) {
    GM::Log::w("No pool contains the object: " + clone->Name());
    return;
  }
  Pool* pool = it->second;
  // Taking the entry out makes a second release of the same object end in the warning above, so it
  // cannot free a slot that has been handed out again.
  spare_ = instanceLookup.extract(it);
  pool->Release(clone);
  spare_.key() = nullptr;
  dirty = true;
}

void PoolManager::PrintStatus() const {
  if (!GM::Log::isLogInfo) return;
  for (const auto& [prefab, pool] : prefabLookup)
    GM::Log::i(fmt::format("Object Pool for Prefab: {0} In Use: {1} Total {2}", prefab->ObjectName(),
                           pool->CountUsedItems(), pool->Count()));
}

void PoolManager::Update() {
  // This runs before the pools' step, so changes made by that step are logged on the next frame.
  // While logStatus is off, dirty stays set and the first frame after switching it on prints.
  if (logStatus && dirty) {
    PrintStatus();
    dirty = false;
  }
  // A completion run by a pool may make another pool: walk by index.
  for (size_t i = 0; i < prefabLookup.size(); ++i) prefabLookup[i].second->Update();
}

}  // namespace Dravik
