/*
 * Folds the object's address to 32 bits for an identity hash.
 */
#include "base/Object.h"

#include <functional>

namespace base {

int32_t Object::GetHashCode() const {
  const size_t h = std::hash<const void*>{}(this);
  return static_cast<int32_t>(static_cast<uint32_t>(h ^ (h >> 32)));
}

}  // namespace base
