// Loader of the sproto schema binary and the schema lookups. Every length read from the
// binary is checked against what is left of its enclosing blob before it is used.

#include "sproto/Schema.h"

#include <cinttypes>
#include <cstring>

namespace sproto {

namespace {

// Assembled byte by byte, so the result is little-endian on any host and p needs no alignment. The
// caller must have checked that two bytes are there.
uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would not fit.
uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A view into the caller's buffer that owns nothing, so it must not outlive the bytes given to
// Load.
struct Blob {
  const uint8_t* p;
  size_t n;
};

// One meta-schema struct: its slots and the blobs of the slots that are 0, in order.
struct MetaStruct {
  const uint8_t* slots = nullptr;
  int count = 0;
  // Indexed by how many 0 slots came before, not by slot number: with slots 0, 4, 0 the third
  // slot's bytes are blobs[1].
  std::vector<Blob> blobs;

  uint16_t Slot(int i) const { return Word(slots + 2 * i); }
};

// Needs at least 4 bytes (a length's worth), as sproto's own loader does, so the bare
// 2-byte empty group is refused.
bool ReadStruct(Blob in, MetaStruct* out) {
  if (in.n < 4) return false;
  out->count = Word(in.p);
  size_t header = 2 + 2 * static_cast<size_t>(out->count);
  if (in.n < header) return false;
  out->slots = in.p + 2;
  const uint8_t* data = in.p + header;
  size_t left = in.n - header;
  for (int i = 0; i < out->count; ++i) {
    if (out->Slot(i) != 0) continue;
    if (left < 4) return false;
    uint64_t length = Dword(data);
    // Comparing with left - 4, after the check that left is at least 4, avoids both an underflow
    // here and an overflow in 4 + length below.
    if (length > left - 4) return false;
    out->blobs.push_back({data + 4, static_cast<size_t>(length)});
    data += 4 + length;
    left -= 4 + length;
  }
  return true;
}

// An array blob: elements of dword length + bytes that fill it exactly.
bool SplitArray(Blob array, std::vector<Blob>* out) {
  const uint8_t* p = array.p;
  size_t left = array.n;
  while (left > 0) {
    if (left < 4) return false;
    uint64_t length = Dword(p);
    if (length > left - 4) return false;
    out->push_back({p + 4, static_cast<size_t>(length)});
    p += 4 + length;
    left -= 4 + length;
  }
  return true;
}

// Cuts the name at its first NUL, so the stored string is exactly what the strcmp lookups and the
// printf output see through c_str().
std::string CName(Blob b) {
  const void* nul = std::memchr(b.p, 0, b.n);
  size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - b.p) : b.n;
  return std::string(reinterpret_cast<const char*>(b.p), n);
}

// Multipliers above 10^18 do not fit the 64-bit integers that carry decimals.
constexpr int kMaxDecimalDigits = 18;

// Walks the slots with a running tag. An odd slot v moves it v/2 further, so after the name at tag
// 0 a slot of 1 passes over tag 1 and the next slot is tag 2. That is how a struct field leaves
// out its builtin kind and gives only a type index.
bool ImportField(Blob in, const std::vector<Type>& types, Field* f) {
  MetaStruct s;
  if (!ReadStruct(in, &s)) return false;
  bool named = false;
  bool typed = false;
  int64_t tag = -1;
  for (int i = 0; i < s.count; ++i) {
    int v = s.Slot(i);
    ++tag;
    if (v & 1) {
      tag += v / 2;
      continue;
    }
    if (tag == 0) {
      if (v != 0) return false;
      f->name = CName(s.blobs[0]);
      named = true;
      continue;
    }
    // Only the name is a blob, which is why blobs[0] can be used for it without counting.
    if (v == 0) return false;
    // v is even and at least 2 here, so value lies in 0..32766 and cannot be negative in the cases
    // below.
    int value = v / 2 - 1;
    switch (tag) {
      case 1:
        // The number is cast straight to FieldKind, so the enumerator values are part of the
        // binary format. Struct is refused because it needs the type index that tag 2 carries.
        if (value >= static_cast<int>(FieldKind::Struct)) return false;
        f->kind = static_cast<FieldKind>(value);
        typed = true;
        break;
      case 2:
        // What tag 2 means depends on whether tag 1 came first: decimal digits for an integer (3
        // gives a multiplier of 1000, 0 gives 1), the binary flag for a string, or a type index
        // when no kind was given. Any other kind with tag 2 is an error.
        if (typed && f->kind == FieldKind::Integer) {
          if (value > kMaxDecimalDigits) return false;
          f->decimal = 1;
          for (int d = 0; d < value; ++d) f->decimal *= 10;
        } else if (typed && f->kind == FieldKind::String) {
          f->binary = value == 1;
        } else {
          if (typed || value >= static_cast<int>(types.size())) return false;
          f->kind = FieldKind::Struct;
          // The type pointed to may not be imported yet, as types can refer to later ones or to
          // themselves; only its address is taken here.
          f->type = &types[value];
          typed = true;
        }
        break;
      case 3:
        f->tag = value;
        break;
      case 4:
        f->array = value != 0;
        break;
      case 5:
        f->key = value;
        break;
      case 6:
        f->map = value != 0;
        break;
      default:
        return false;
    }
  }
  return named && typed && f->tag >= 0;
}

// Accepts a name alone, which is a type without fields, or a name and an array of fields. A
// failure may leave t half filled; Load then drops the whole schema.
bool ImportType(Blob in, const std::vector<Type>& types, Type* t) {
  MetaStruct s;
  if (!ReadStruct(in, &s) || s.count < 1 || s.count > 2) return false;
  for (int i = 0; i < s.count; ++i)
    if (s.Slot(i) != 0) return false;
  t->name = CName(s.blobs[0]);
  if (s.count == 1) return true;
  std::vector<Blob> elements;
  if (!SplitArray(s.blobs[1], &elements)) return false;
  t->fields.resize(elements.size());
  int last = -1;
  for (size_t i = 0; i < elements.size(); ++i) {
    Field& f = t->fields[i];
    // Strictly ascending tags rule out duplicates, and FindField's binary search and the encoder's
    // gap arithmetic depend on that order.
    if (!ImportField(elements[i], types, &f) || f.tag <= last) return false;
    // Counts the worst case for the encoder's header: a field after a gap needs a skip slot as
    // well as its own. Tags 0, 1 and 5 give 1 + 1 + 2 = 4.
    t->maxSlots += f.tag > last + 1 ? 2 : 1;
    last = f.tag;
  }
  // With unique ascending tags, a span equal to the field count means there are no gaps. Tags 3,
  // 4, 5 span 3 for 3 fields, so base becomes 3 and FindField can index directly; tags 1 and 3
  // span 3 for 2 fields and keep the search.
  if (!t->fields.empty() &&
      t->fields.back().tag - t->fields.front().tag + 1 == static_cast<int>(t->fields.size()))
    t->base = t->fields.front().tag;
  return true;
}

// The meaning of a protocol slot comes from its position among the slots, skip slots
// included, as in sproto's own loader.
bool ImportProtocol(Blob in, const std::vector<Type>& types, Protocol* p) {
  MetaStruct s;
  if (!ReadStruct(in, &s)) return false;
  bool named = false;
  for (int i = 0; i < s.count; ++i) {
    int v = s.Slot(i);
    // A skip slot only holds its place, whatever its size: a protocol without a request has one at
    // position 2 so that its response still lands at position 3.
    if (v & 1) continue;
    int value = v / 2 - 1;
    switch (i) {
      case 0:
        // A slot of 0 gives 0 / 2 - 1 = -1, so -1 marks a blob, which the name must be.
        if (value != -1) return false;
        p->name = CName(s.blobs[0]);
        named = true;
        break;
      case 1:
        if (value < 0) return false;
        p->tag = value;
        break;
      case 2:
      case 3:
        if (value < 0 || value >= static_cast<int>(types.size())) return false;
        (i == 2 ? p->request : p->response) = &types[value];
        break;
      case 4:
        p->confirm = value != 0;
        break;
      default:
        return false;
    }
  }
  return named && p->tag >= 0;
}

// Keyed arrays and maps only make sense on arrays of structs; a map takes its key and value
// from the first two fields of the element type.
bool CheckIndexes(const std::vector<Type>& types) {
  for (const Type& t : types)
    for (const Field& f : t.fields) {
      if (f.key < 0 && !f.map) continue;
      if (!f.array || f.kind != FieldKind::Struct) return false;
      if (f.map && f.type->fields.size() < 2) return false;
    }
  return true;
}

}  // namespace

// Returns nullptr for an unknown tag, which lets the decoder step over fields this schema does not
// have. With base 3, tag 5 is fields[2].
const Field* Type::FindField(int64_t tag) const {
  if (base >= 0) {
    int64_t i = tag - base;
    return i >= 0 && i < static_cast<int64_t>(fields.size()) ? &fields[static_cast<size_t>(i)] : nullptr;
  }
  size_t begin = 0, end = fields.size();
  while (begin < end) {
    size_t mid = (begin + end) / 2;
    if (fields[mid].tag == tag) return &fields[mid];
    if (fields[mid].tag < tag)
      begin = mid + 1;
    else
      end = mid;
  }
  return nullptr;
}

// Returns nullptr on any malformed part, and the unique_ptr frees what was built so far. Names are
// copied into the schema, so data is needed only during the call.
std::unique_ptr<Schema> Schema::Load(const uint8_t* data, size_t size) {
  MetaStruct group;
  if (!ReadStruct({data, size}, &group) || group.count > 2) return nullptr;
  std::vector<Blob> typeBlobs, protocolBlobs;
  for (int i = 0; i < group.count; ++i) {
    // Refusing skip slots also keeps blobs[i] in step with slot i: types first, then protocols.
    if (group.Slot(i) != 0) return nullptr;
    if (!SplitArray(group.blobs[i], i == 0 ? &typeBlobs : &protocolBlobs)) return nullptr;
  }
  std::unique_ptr<Schema> schema(new Schema);
  // Sized once, so the element pointers that fields and protocols keep stay valid.
  schema->types_.resize(typeBlobs.size());
  schema->protocols_.resize(protocolBlobs.size());
  for (size_t i = 0; i < typeBlobs.size(); ++i)
    if (!ImportType(typeBlobs[i], schema->types_, &schema->types_[i])) return nullptr;
  for (size_t i = 0; i < protocolBlobs.size(); ++i)
    if (!ImportProtocol(protocolBlobs[i], schema->types_, &schema->protocols_[i])) return nullptr;
  if (!CheckIndexes(schema->types_)) return nullptr;
  return schema;
}

// A linear scan; if two types share a name, the first one is found.
const Type* Schema::FindType(const char* name) const {
  for (const Type& t : types_)
    if (std::strcmp(t.name.c_str(), name) == 0) return &t;
  return nullptr;
}

// Halves the range at each step, so it needs protocols_ in ascending tag order, which is the order
// the binary lists them in.
const Protocol* Schema::FindProtocol(int tag) const {
  size_t begin = 0, end = protocols_.size();
  while (begin < end) {
    size_t mid = (begin + end) / 2;
    int t = protocols_[mid].tag;
    if (t == tag) return &protocols_[mid];
    if (tag > t)
      begin = mid + 1;
    else
      end = mid;
  }
  return nullptr;
}

const Protocol* Schema::FindProtocol(const char* name) const {
  for (const Protocol& p : protocols_)
    if (std::strcmp(p.name.c_str(), name) == 0) return &p;
  return nullptr;
}

namespace {

// For a struct the returned pointer belongs to the type's name and lasts only as long as the
// schema.
const char* KindName(const Field& f) {
  switch (f.kind) {
    case FieldKind::Integer:
      return f.decimal ? "decimal" : "integer";
    case FieldKind::Boolean:
      return "boolean";
    case FieldKind::String:
      return f.binary ? "binary" : "string";
    case FieldKind::Double:
      return "double";
    case FieldKind::Struct:
      return f.type->name.c_str();
  }
  return "invalid";
}

}  // namespace

void Schema::Dump(FILE* out) const {
  std::fprintf(out, "=== %zu types ===\n", types_.size());
  for (const Type& t : types_) {
    std::fprintf(out, "%s\n", t.name.c_str());
    for (const Field& f : t.fields) {
      std::fprintf(out, "\t%s (%d) %s%s", f.name.c_str(), f.tag, f.array ? "*" : "", KindName(f));
      // Prints the multiplier, not the digit count: a two-digit decimal shows as decimal(100).
      if (f.decimal) std::fprintf(out, "(%" PRId64 ")", f.decimal);
      // A map has its key and value tags read from the entry type's first two fields, while a
      // keyed array prints its own key tag.
      if (f.key >= 0 || f.map) std::fprintf(out, " key[%d]", f.map ? f.type->fields[0].tag : f.key);
      if (f.map) std::fprintf(out, " value[%d]", f.type->fields[1].tag);
      std::fprintf(out, "\n");
    }
  }
  std::fprintf(out, "=== %zu protocol ===\n", protocols_.size());
  for (const Protocol& p : protocols_) {
    std::fprintf(out, "\t%s (%d) request:%s", p.name.c_str(), p.tag,
                 p.request ? p.request->name.c_str() : "(null)");
    // A response type takes precedence over confirm; with neither, nothing is printed after the
    // request.
    if (p.response)
      std::fprintf(out, " response:%s", p.response->name.c_str());
    else if (p.confirm)
      std::fprintf(out, " response nil");
    std::fprintf(out, "\n");
  }
  std::fflush(out);
}

}  // namespace sproto
