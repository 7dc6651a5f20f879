#pragma once
// How the generated row and root classes describe themselves, so that the reader, the
// writer and the JSON form all work from one field list per row type.
//
// A row type lists its fields once, as X(index, name, type) entries in declared order, and
// puts VELMORA_TABLE_ROW(list) in its body: that declares the members (with the row type's
// defaults: 0, empty text, empty list), ForEachField(row, visit), which calls
// visit(index, "name", row.name) for every field in order, and ReadTagged, the switch of the
// row handler (where two fields with one tag would not compile). A root lists its tables the same
// way as X(table number, name, row type); its ForEachTable visits the row lists.
//
// Field types: int32_t (type code 1), float (5), std::string (6) and std::vector of one of
// them for a list field, whose elements each have their own tag.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tables/TableReader.h"

namespace table {

enum class TypeCode : int32_t {
  None = 0,
  Int32 = 1,
  Int64 = 2,
  UInt32 = 3,
  UInt64 = 4,
  Float = 5,
  String = 6,
  Bool = 7,
  Enum = 8,
  Record = 9,
  Row = 10,
};

constexpr int32_t MakeTag(TypeCode code, int32_t index) {
  return static_cast<int32_t>(code) << 16 | index;
}
// Tag of one row of table `table` at the top level of a file.
constexpr int32_t RowTag(int32_t table) {
  return MakeTag(TypeCode::Row, table);
}

template <class T>
struct FieldTraits;
template <>
struct FieldTraits<int32_t> {
  static constexpr TypeCode code = TypeCode::Int32;
  static int32_t Read(TableReader& reader) { return reader.ReadInt32(); }
};
template <>
struct FieldTraits<float> {
  static constexpr TypeCode code = TypeCode::Float;
  static float Read(TableReader& reader) { return reader.ReadFloat(); }
};
template <>
struct FieldTraits<std::string> {
  static constexpr TypeCode code = TypeCode::String;
  static std::string Read(TableReader& reader) { return reader.ReadString(); }
};

template <class T>
struct IsList : std::false_type {};
template <class T>
struct IsList<std::vector<T>> : std::true_type {};

// The element type of a list field, the field's own type otherwise.
template <class T>
struct ElementOf {
  using type = T;
};
template <class T>
struct ElementOf<std::vector<T>> {
  using type = T;
};
template <class T>
using ElementType = typename ElementOf<T>::type;

template <class T>
constexpr int32_t FieldTag(int32_t index) {
  return MakeTag(FieldTraits<ElementType<T>>::code, index);
}

// Size of each element's value in the file: fixed, or 0 for a length-prefixed block.
template <class T>
constexpr size_t kValueSize = std::is_same_v<T, std::string> ? 0 : sizeof(T);

// How many fields with `tag` follow the value at the start of `bytes` directly, each whole.
template <class T>
size_t CountRun(std::span<const uint8_t> bytes, int32_t tag) {
  auto valueEnd = [&bytes](size_t at) -> size_t {  // 0 when the value is not whole
    if constexpr (kValueSize<T> != 0) {
      return bytes.size() - at >= kValueSize<T> ? at + kValueSize<T> : 0;
    } else {
      int32_t length;
      if (bytes.size() - at < 4) return 0;
      std::memcpy(&length, bytes.data() + at, 4);
      return length >= 0 && static_cast<size_t>(length) <= bytes.size() - at - 4 ? at + 4 + length : 0;
    }
  };
  size_t count = 0;
  for (size_t at = valueEnd(0); at != 0 && bytes.size() - at >= 4; ++count) {
    int32_t next;
    std::memcpy(&next, bytes.data() + at, 4);
    if (next != tag) break;
    at = valueEnd(at + 4);
    if (at == 0) break;
  }
  return count;
}

// Reads the value of a field whose tag was just read. A scalar field takes the value (a
// later occurrence overwrites); a list field appends it, together with the elements that
// directly follow with the same tag, which is how lists are written: exactly what the row
// handler would read next, but with the list grown once.
template <class T>
void ReadField(TableReader& reader, T& field, int32_t tag) {
  if constexpr (IsList<T>::value) {
    using Element = ElementType<T>;
    const size_t run = CountRun<Element>(reader.Remaining(), tag);
    if (const size_t needed = field.size() + 1 + run; needed > field.capacity())
      field.reserve(std::max(needed, 2 * field.capacity()));
    field.push_back(FieldTraits<Element>::Read(reader));
    if constexpr (kValueSize<Element> != 0) {
      // Fixed-size elements: CountRun has checked every byte of the run.
      constexpr size_t kStride = 4 + kValueSize<Element>;
      const uint8_t* at = reader.Remaining().data();
      for (size_t i = 0; i < run; ++i) {
        Element value;
        std::memcpy(&value, at + i * kStride + 4, sizeof value);
        field.push_back(value);
      }
      reader.Skip(run * kStride);
    } else {
      for (size_t i = 0; i < run; ++i) {
        reader.Skip(4);
        field.push_back(FieldTraits<Element>::Read(reader));
      }
    }
  } else {
    field = FieldTraits<T>::Read(reader);
  }
}

// The row handler: reads fields until the record ends; an unknown tag is passed over
// without consuming a value.
template <class Row>
void ReadRow(Row& row, TableReader& reader) {
  for (int32_t tag = reader.ReadTag(); tag != -1; tag = reader.ReadTag()) Row::ReadTagged(row, reader, tag);
}

// Rows per table found by a quick pass over the top-level records, to size the lists once.
// Only a hint: the real read decides what the rows are.
template <size_t Tables>
std::array<size_t, Tables> CountRows(std::span<const uint8_t> body) {
  std::array<size_t, Tables> counts{};
  size_t at = 0;
  while (body.size() - at >= 8) {
    int32_t tag, size;
    std::memcpy(&tag, body.data() + at, 4);
    at += 4;
    const int64_t table = int64_t{tag} - RowTag(0);
    if (table < 0 || table >= static_cast<int64_t>(Tables)) continue;
    std::memcpy(&size, body.data() + at, 4);
    at += 4;
    if (size < 0 || static_cast<size_t>(size) > body.size() - at) break;
    ++counts[static_cast<size_t>(table)];
    at += static_cast<size_t>(size);
  }
  return counts;
}

// The root handler's reading part: every row tag of a known table reads one record and
// appends it to that table; any other tag is ignored.
template <class Root>
void ReadTables(Root& root, TableReader& reader) {
  const auto counts = CountRows<Root::kTables>(reader.Remaining());
  Root::ForEachTable(root, [&](int32_t table, std::string_view, auto& rows) {
    rows.reserve(rows.size() + counts[static_cast<size_t>(table)]);
  });
  for (int32_t tag = reader.ReadTag(); tag != -1; tag = reader.ReadTag()) {
    Root::ForEachTable(root, [&](int32_t table, std::string_view, auto& rows) {
      using Row = typename std::decay_t<decltype(rows)>::value_type;
      // The row is made in the list, so it is there (with its defaults) even when the
      // record then fails.
      if (tag == RowTag(table)) reader.ReadRecord(rows.emplace_back(), &Row::Deserialize);
    });
  }
}

// Reads a whole table set: the header with the root's build id and, only when it is Ok, the
// body. Throws std::runtime_error when the body is damaged; the root is then not usable.
template <class Root>
HeaderResult LoadTableSet(TableStream& stream, Root& root) {
  TableReader reader(stream);
  HeaderResult result = reader.ReadHeader(Root::GetBuildID());
  if (result == HeaderResult::Ok) Root::Deserialize(root, reader);
  return result;
}

// The tags a row type's fields are written with.
template <class Row>
std::vector<int32_t> FieldTags() {
  Row row;
  std::vector<int32_t> tags;
  Row::ForEachField(row, [&tags](int32_t index, std::string_view, auto& field) {
    tags.push_back(FieldTag<std::decay_t<decltype(field)>>(index));
  });
  return tags;
}

// The build id cannot tell the table sets apart (the generated classes all expect the same
// one), and the row handlers pass over what they do not know, so a file of another set reads
// as rows of defaults. This walks a file whose header checked out and names the first record
// that is not a table of `Root`, or a field its table does not have; empty when there is none.
template <class Root>
std::string FindForeignRecord(TableStream& stream) {
  TableReader reader(stream);
  reader.ReadHeader(std::nullopt);
  std::vector<std::pair<std::string_view, std::vector<int32_t>>> tables(Root::kTables);
  Root root;
  Root::ForEachTable(root, [&tables](int32_t table, std::string_view name, auto& rows) {
    using Row = typename std::decay_t<decltype(rows)>::value_type;
    tables[static_cast<size_t>(table)] = {name, FieldTags<Row>()};
  });
  auto hex = [](int32_t tag) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(static_cast<uint32_t>(tag) >> shift) & 15];
    return text;
  };
  std::vector<size_t> rows(Root::kTables);
  for (int32_t tag = reader.ReadTag(); tag != -1; tag = reader.ReadTag()) {
    const int64_t table = int64_t{tag} - RowTag(0);
    if (table < 0 || table >= static_cast<int64_t>(Root::kTables))
      return "a record with tag " + hex(tag) + ", which is no table of this set";
    const auto& [name, known] = tables[static_cast<size_t>(table)];
    const size_t row = ++rows[static_cast<size_t>(table)];
    const int32_t size = reader.ReadInt32();
    if (size < 0 || static_cast<size_t>(size) > reader.Remaining().size()) TableStream::OutOfBound();
    TableReader record(reader, reader.Bound() - static_cast<int64_t>(reader.Remaining().size()) + size);
    for (int32_t field = record.ReadTag(); field != -1; field = record.ReadTag()) {
      if (std::find(known.begin(), known.end(), field) == known.end())
        return std::string(name) + " row " + std::to_string(row) + " has a field with tag " + hex(field) +
               ", which " + std::string(name) + " does not have";
      if ((field >> 16) == static_cast<int32_t>(TypeCode::String))
        record.ReadBytes();
      else
        record.ReadInt32();  // int32 and float fields: 4 bytes
    }
    reader.Skip(record.Remaining().size());
  }
  return "";
}

// True when the numbers count 0, 1, 2, ...: field and table numbers are positions.
template <size_t N>
constexpr bool Consecutive(const std::array<int32_t, N>& numbers) {
  for (size_t i = 0; i < N; ++i)
    if (numbers[i] != static_cast<int32_t>(i)) return false;
  return true;
}

}  // namespace table

#define VELMORA_TABLE_MEMBER(index, name, type) type name{};
#define VELMORA_TABLE_VISIT(index, name, type) visit(index, #name, row.name);
#define VELMORA_TABLE_NUMBER(index, name, type) index,
#define VELMORA_TABLE_COUNT(index, name, type) +1

#define VELMORA_TABLE_CASE(index, name, type)  \
  case ::table::FieldTag<type>(index):         \
    ::table::ReadField(reader, row.name, tag); \
    break;

#define VELMORA_TABLE_ROW(FIELDS)                                                                      \
  FIELDS(VELMORA_TABLE_MEMBER)                                                                         \
  template <class Self, class Visit>                                                                   \
  static void ForEachField(Self& row, Visit&& visit) {                                                 \
    FIELDS(VELMORA_TABLE_VISIT)                                                                        \
  }                                                                                                    \
  /* Reads the value of the field with this tag; any other tag is left alone. */                       \
  template <class Self>                                                                                \
  static void ReadTagged(Self& row, ::table::TableReader& reader, int32_t tag) {                       \
    switch (tag) {                                                                                     \
      FIELDS(VELMORA_TABLE_CASE)                                                                       \
      default:                                                                                         \
        break;                                                                                         \
    }                                                                                                  \
  }                                                                                                    \
  static_assert(::table::Consecutive(                                                                  \
                    std::array<int32_t, 0 FIELDS(VELMORA_TABLE_COUNT)>{FIELDS(VELMORA_TABLE_NUMBER)}), \
                "field numbers must count from 0 in declared order");

#define VELMORA_TABLE_LIST(table, name, Row) std::vector<Row> name;
#define VELMORA_TABLE_VISIT_LIST(table, name, Row) visit(table, #name, root.name);

// Declares a root's row lists and ForEachTable(root, visit).
#define VELMORA_TABLE_ROOT(TABLES)                                                                     \
  TABLES(VELMORA_TABLE_LIST)                                                                           \
  static constexpr size_t kTables = 0 TABLES(VELMORA_TABLE_COUNT);                                     \
  template <class Self, class Visit>                                                                   \
  static void ForEachTable(Self& root, Visit&& visit) {                                                \
    TABLES(VELMORA_TABLE_VISIT_LIST)                                                                   \
  }                                                                                                    \
  static_assert(::table::Consecutive(                                                                  \
                    std::array<int32_t, 0 TABLES(VELMORA_TABLE_COUNT)>{TABLES(VELMORA_TABLE_NUMBER)}), \
                "table numbers must count from 0 in declared order");
