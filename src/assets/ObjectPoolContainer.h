#pragma once
// One slot of an object pool: the pooled object (empty until the pool has made it), whether
// the slot is handed out or claimed, and the spawn completion to run once the slot has both
// an object and a claim. The pool's hand-out step runs first and may drop the completion. A
// slot whose object could not be made is failed for good: its claim and completion are
// dropped, and later claims pass it by.

#include <functional>
#include <utility>

namespace Dravik {

template <class T>
class ObjectPoolContainer {
 public:
  using HandOut = std::function<bool(const T&)>;

  bool Used = false;
  std::function<T(T)> func;

  explicit ObjectPoolContainer(const HandOut* handOut = nullptr) : handOut(handOut) {}

  const T& Item() const { return item; }
  void SetItem(T value) { item = std::move(value); }

  void Consume() {
    Used = true;
    Check();
  }
  // Hands the object out when the slot has both an object and a claim; the completion's result
  // is ignored.
  void Check() {
    if (!item || !Used) return;
    if (handOut && *handOut && !(*handOut)(item)) return;
    if (func) func(item);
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
  const HandOut* handOut;  // the pool's, which outlives its slots
  T item{};
  bool failed = false;
};

}  // namespace Dravik
