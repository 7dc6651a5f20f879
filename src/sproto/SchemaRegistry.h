#pragma once
// sproto::SchemaRegistry: the schemas that newproto made and deleteproto has not freed, for
// the whole process. Scripts hold schemas and types as bare pointers (light userdata); the
// core checks each one here before using it, so a stale, foreign or mixed-up handle is an
// argument error instead of a wild read.

#include <memory>

#include "sproto/Schema.h"

namespace sproto::SchemaRegistry {

// Takes ownership; the pointer is the schema's handle.
const Schema* Add(std::unique_ptr<Schema> schema);
// Frees a live schema; false when `handle` is not one.
bool Remove(const void* handle);
// The live schema at `handle`, or null.
const Schema* FindSchema(const void* handle);
// The type of a live schema at `handle`, or null.
const Type* FindType(const void* handle);

}  // namespace sproto::SchemaRegistry
