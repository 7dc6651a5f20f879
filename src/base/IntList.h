#pragma once
// A growable list of 32-bit integers for scripts, indexed from 0. A bad index throws
// std::out_of_range naming the index and the count.

#include <cstdint>
#include <vector>

namespace base {

class IntList {
 public:
  IntList() = default;
  explicit IntList(std::vector<int32_t> values) : values_(std::move(values)) {}

  int Count() const { return static_cast<int>(values_.size()); }
  int32_t Get(int index) const;
  void Set(int index, int32_t value);
  void Add(int32_t value) { values_.push_back(value); }
  void AddRange(const std::vector<int32_t>& values) {
    values_.insert(values_.end(), values.begin(), values.end());
  }
  // At 0 to Count (Count appends).
  void Insert(int index, int32_t value);
  void RemoveAt(int index);
  // Removes the first equal value; false when there is none.
  bool Remove(int32_t value);
  // The first equal value's index, or -1.
  int IndexOf(int32_t value) const;
  bool Contains(int32_t value) const { return IndexOf(value) >= 0; }
  void Clear() { values_.clear(); }
  void Sort();
  void Reverse();
  const std::vector<int32_t>& ToArray() const { return values_; }

  bool operator==(const IntList&) const = default;

 private:
  void Check(int index, int limit) const;
  std::vector<int32_t> values_;
};

}  // namespace base
