#pragma once
// A pool of objects made by a factory. Slots are made waiting and filled by the creation step,
// at most one a frame and none every fourth frame, in the order they were queued; a claim takes
// the next free slot round-robin (or a new one when all are used) and completes at once when
// the slot already holds an object, else when the creation step fills it. The hand-out step,
// when given, runs as a claimed slot gets its object, before the claim's completion; when it
// returns false the completion is dropped.

#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "assets/ObjectPoolContainer.h"
#include "common/Log.h"

namespace Dravik {

// The text form of a pooled item, for the pool's warnings; specialised for each item type.
template <class T>
struct PoolItemText;

template <class T>
class ObjectPool {
 public:
  using Container = ObjectPoolContainer<T>;
  using Factory = std::function<T()>;
  using HandOut = typename Container::HandOut;

  ObjectPool(Factory func, int initialSize) : factoryFunc(std::move(func)) { Warm(initialSize); }
  ObjectPool(const ObjectPool&) = delete;  // the slots point at handOut
  ObjectPool& operator=(const ObjectPool&) = delete;

  std::deque<std::pair<Container*, Factory>> queue;
  std::vector<std::unique_ptr<Container>> list;
  std::unordered_map<T, Container*> lookup;
  Factory factoryFunc;
  HandOut handOut;
  int lastIndex = 0;
  int frameCount = 0;

  int Count() const { return static_cast<int>(list.size()); }
  int CountUsedItems() const {
    int used = 0;
    for (const auto& c : list) used += c->Used ? 1 : 0;
    return used;
  }

  void Warm(int capacity) {
    for (int i = 0; i < capacity; ++i) RequestContainer();
  }

  void GetItemAsync(std::function<T(T)> func) {
    const int count = Count();
    for (int i = 0; i < count; ++i) {
      if (++lastIndex > count - 1) lastIndex = 0;
      Container* c = list[static_cast<size_t>(lastIndex)].get();
      if (c->Used || c->Failed()) continue;
      c->func = std::move(func);
      c->Consume();
      return;
    }
    Container* c = RequestContainer();
    c->func = std::move(func);
    c->Consume();
  }

  void Update() {
    if (frameCount >= 3) {
      frameCount = 0;
      return;
    }
    ++frameCount;
    if (queue.empty()) return;
    auto [container, factory] = queue.front();
    if (T item = factory()) {
      container->SetItem(item);
      lookup.emplace(std::move(item), container);
      container->Check();
    } else {
      container->Fail();
    }
    // A completion may have queued more slots; the one just served is still at the front.
    queue.pop_front();
  }

  void Release(const T& item) {
    auto it = lookup.find(item);
    if (it != lookup.end()) return it->second->Release();
    if (GM::Log::isLogWarning)
      GM::Log::w("This object pool does not contain the item provided: " + PoolItemText<T>::Of(item));
  }

 private:
  Container* RequestContainer() {
    list.push_back(std::make_unique<Container>(&handOut));
    Container* c = list.back().get();
    queue.emplace_back(c, factoryFunc);
    return c;
  }
};

}  // namespace Dravik
