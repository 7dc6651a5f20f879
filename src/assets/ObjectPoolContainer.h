#pragma once
// One slot of an object pool: the pooled object (empty until the pool has made it), whether
// the slot is handed out or claimed, and the spawn completion to run once the slot has both
// an object and a claim. A slot whose object could not be made is failed for good: its claim
// and completion are dropped, and later claims pass it by.

#include <functional>
#include <utility>

namespace Dravik {

template <class T>
class ObjectPoolContainer {
 public:
  bool Used = false;
  std::function<T(T)> func;

  const T& Item() const { return item; }
  void SetItem(T value) { item = std::move(value); }

  void Consume() {
    Used = true;
    Check();
  }
  // Runs the completion when the slot has both an object and a claim; its result is ignored.
  void Check() {
    if (item && func) func(item);
  }
  void Release() {
    Used = false;
    func = nullptr;
  }

  bool Failed() const { return failed; }
  void Fail() {
    failed = true;
    Used = false;
    func = nullptr;
  }

 private:
  T item{};
  bool failed = false;
};

}  // namespace Dravik
