#pragma once
// The plain object base of the scripts' library types: identity equality, a hash from the
// identity, and a printable name. Script-facing classes that have nothing better derive
// from it.

#include <cstdint>
#include <string>

namespace base {

class Object {
 public:
  virtual ~Object() = default;
  virtual std::string ToString() const { return "Base.Object"; }
  // The same object, not an equal one.
  virtual bool Equals(const Object& other) const { return this == &other; }
  virtual int32_t GetHashCode() const;
  static bool ReferenceEquals(const Object* a, const Object* b) { return a == b; }
};

}  // namespace base
