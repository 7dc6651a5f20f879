// Live schemas by address, and the address range of each one's type array for type handles.

#include "sproto/SchemaRegistry.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace sproto::SchemaRegistry {

namespace {

// Owns the live schemas in a map keyed by address, so a raw handle can be looked up before
// anything is read through it. Add takes ownership and records where the type array begins, the
// two Find functions match handles against these records, and Remove drops both records and
// destroys the schema. One mutex guards all of this, but returned pointers last only until their
// schema is removed.
struct Entry {
  std::unique_ptr<Schema> schema;
  uintptr_t typesBegin = 0;
  uintptr_t typesEnd = 0;
};

// ranges points at schemas owned by the other map, so both entries must go together.
struct Registry {
  std::mutex mutex;
  std::map<uintptr_t, Entry> schemas;         // by schema address
  std::map<uintptr_t, const Schema*> ranges;  // type array begin -> schema
};

// Never destroyed: Lua states may be closed during static destruction.
Registry& Get() {
  static Registry* registry = new Registry;
  return *registry;
}

uintptr_t Address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

const Schema* Add(std::unique_ptr<Schema> schema) {
  Registry& r = Get();
  std::lock_guard lock(r.mutex);
  const Schema* s = schema.get();
  Entry entry;
  const auto& types = s->Types();
  // A schema without types gets no range, and typesBegin stays 0, which Remove checks.
  if (!types.empty()) {
    entry.typesBegin = Address(types.data());
    entry.typesEnd = Address(types.data() + types.size());
    r.ranges[entry.typesBegin] = s;
  }
  entry.schema = std::move(schema);
  r.schemas[Address(s)] = std::move(entry);
  return s;
}

bool Remove(const void* handle) {
  Registry& r = Get();
  // Declared outside the locked block so that the schema is destroyed after the mutex is released.
  std::unique_ptr<Schema> doomed;
  {
    std::lock_guard lock(r.mutex);
    auto it = r.schemas.find(Address(handle));
    if (it == r.schemas.end()) return false;
    if (it->second.typesBegin) r.ranges.erase(it->second.typesBegin);
    doomed = std::move(it->second.schema);
    r.schemas.erase(it);
  }
  return true;
}

const Schema* FindSchema(const void* handle) {
  Registry& r = Get();
  std::lock_guard lock(r.mutex);
  auto it = r.schemas.find(Address(handle));
  return it == r.schemas.end() ? nullptr : it->second.schema.get();
}

const Type* FindType(const void* handle) {
  Registry& r = Get();
  uintptr_t p = Address(handle);
  std::lock_guard lock(r.mutex);
  // upper_bound finds the first array that begins after p, so the one before it is the only
  // candidate.
  auto it = r.ranges.upper_bound(p);
  if (it == r.ranges.begin()) return nullptr;
  --it;
  const auto& types = it->second->Types();
  uintptr_t begin = Address(types.data());
  // Rejects addresses past the array and those inside an element: with a 64-byte Type, offset 64
  // is the second type and offset 72 fails.
  if (p >= Address(types.data() + types.size()) || (p - begin) % sizeof(Type) != 0) return nullptr;
  return static_cast<const Type*>(handle);
}

}  // namespace sproto::SchemaRegistry
