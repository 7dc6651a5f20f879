#pragma once
// sproto::Schema: a loaded sproto schema (types, fields, protocols) and its loader for the
// schema binary. The binary is itself a sproto message of the meta schema
//   group    : type(0) *type, protocol(1) *protocol
//   type     : name(0) string, fields(1) *field
//   field    : name(0) string, buildin(1) integer, type(2) integer, tag(3) integer,
//              array(4) boolean, key(5) integer, map(6) boolean
//   protocol : name(0) string, tag(1) integer, request(2) integer, response(3) integer,
//              confirm(4) boolean
// where every struct is: word slot count, word slots, then dword-length-prefixed blobs for
// the slots that are 0. All integers are little-endian.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace sproto {

enum class FieldKind : uint8_t { Integer = 0, Boolean = 1, String = 2, Double = 3, Struct = 4 };

struct Type;

struct Field {
  std::string name;  // up to the first NUL byte, as the C core sees names
  int tag = -1;
  FieldKind kind = FieldKind::Integer;
  bool array = false;
  bool map = false;
  int key = -1;                // main-index tag of a keyed array or map, -1 when none
  int64_t decimal = 0;         // 10^p for integer(p), 0 for a plain integer
  bool binary = false;         // string subtype 1
  const Type* type = nullptr;  // element type of a struct field
};

struct Type {
  std::string name;
  std::vector<Field> fields;  // ascending, unique tags
  int maxSlots = 0;           // slots when every field is present: fields plus gaps
  int base = -1;              // first tag when the tags are contiguous, else -1

  const Field* FindField(int64_t tag) const;
};

struct Protocol {
  std::string name;
  int tag = -1;
  const Type* request = nullptr;
  const Type* response = nullptr;
  bool confirm = false;  // "response nil"
};

class Schema {
 public:
  // Returns nothing for a malformed binary; never reads outside [data, data+size).
  static std::unique_ptr<Schema> Load(const uint8_t* data, size_t size);

  const std::vector<Type>& Types() const { return types_; }
  const std::vector<Protocol>& Protocols() const { return protocols_; }

  // Exact name match, first of equal names.
  const Type* FindType(const char* name) const;
  // Binary search by tag over the stored order.
  const Protocol* FindProtocol(int tag) const;
  // Linear scan by name.
  const Protocol* FindProtocol(const char* name) const;

  // The debug listing of dumpproto.
  void Dump(FILE* out) const;

 private:
  Schema() = default;
  std::vector<Type> types_;
  std::vector<Protocol> protocols_;
};

}  // namespace sproto
