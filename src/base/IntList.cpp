/*
 * Bounds-checked access, editing, searching and ordering for a list of 32-bit integers held in
 * values_. Methods taking an index from the caller pass it through Check first, because the
 * vector's own operations do not test it.
 */
#include "base/IntList.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace base {

// limit is exclusive; the message reports the list's size instead.
void IntList::Check(int index, int limit) const {
  if (index < 0 || index >= limit)
    throw std::out_of_range("index " + std::to_string(index) + " is outside the list of " +
                            std::to_string(values_.size()));
}

int32_t IntList::Get(int index) const {
  Check(index, Count());
  return values_[static_cast<size_t>(index)];
}

void IntList::Set(int index, int32_t value) {
  Check(index, Count());
  values_[static_cast<size_t>(index)] = value;
}

void IntList::Insert(int index, int32_t value) {
  // One more than the count is allowed: in a list of three, index 3 appends.
  Check(index, Count() + 1);
  values_.insert(values_.begin() + index, value);
}

void IntList::RemoveAt(int index) {
  Check(index, Count());
  values_.erase(values_.begin() + index);
}

// Removes the first match alone; later duplicates stay.
bool IntList::Remove(int32_t value) {
  const int i = IndexOf(value);
  if (i < 0) return false;
  values_.erase(values_.begin() + i);
  return true;
}

int IntList::IndexOf(int32_t value) const {
  auto it = std::find(values_.begin(), values_.end(), value);
  return it == values_.end() ? -1 : static_cast<int>(it - values_.begin());
}

void IntList::Sort() {
  std::sort(values_.begin(), values_.end());
}
void IntList::Reverse() {
  std::reverse(values_.begin(), values_.end());
}

}  // namespace base
