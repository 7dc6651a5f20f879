#pragma once
// TableWriter: writes table files in the format TableReader reads (see TableReader.h):
// values and tagged fields into a body, then the header with the body's digest in front.
// WriteTableSet writes a whole root: for every table in order, each row as its row tag and
// a record holding every scalar field that differs from its default and every list element
// with its own tag.

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tables/TableSchema.h"

namespace table {

class TableWriter {
 public:
  void WriteTag(int32_t tag) { WriteInt32(tag); }
  void WriteInt32(int32_t value) { Append(&value, sizeof value); }
  void WriteInt64(int64_t value) { Append(&value, sizeof value); }
  void WriteUInt32(uint32_t value) { Append(&value, sizeof value); }
  void WriteUInt64(uint64_t value) { Append(&value, sizeof value); }
  void WriteFloat(float value) { Append(&value, sizeof value); }
  void WriteBool(bool value) { body_.push_back(value ? 1 : 0); }
  // Byte blocks and strings longer than an int32 can count throw std::length_error.
  void WriteBytes(std::span<const uint8_t> bytes);
  void WriteString(std::string_view text);
  template <class E>
  void WriteEnum(E value) {
    static_assert(std::is_enum_v<E>);
    WriteInt32(static_cast<int32_t>(value));
  }
  // Writes a record: its size, then what `writeContent()` writes.
  template <class WriteContent>
  void WriteRecord(WriteContent&& writeContent) {
    const size_t sizeAt = body_.size();
    WriteInt32(0);
    writeContent();
    PatchSize(sizeAt);
  }

  // The whole file: header with `buildId` and the digest of the body, then the body.
  std::vector<uint8_t> Finish(std::string_view buildId) const;

 private:
  void Append(const void* data, size_t size);
  void PatchSize(size_t sizeAt);

  std::vector<uint8_t> body_;
};

template <class T>
void WriteValue(TableWriter& writer, int32_t index, const T& value) {
  writer.WriteTag(FieldTag<T>(index));
  if constexpr (std::is_same_v<T, int32_t>)
    writer.WriteInt32(value);
  else if constexpr (std::is_same_v<T, float>)
    writer.WriteFloat(value);
  else
    writer.WriteString(value);
}

// A scalar that holds the row type's default is left out, as reading gives it back anyway;
// a float counts as default only when it is +0 (so that -0 survives).
template <class T>
void WriteField(TableWriter& writer, int32_t index, const T& field) {
  if constexpr (IsList<T>::value) {
    for (const auto& element : field) WriteValue(writer, index, element);
  } else if constexpr (std::is_same_v<T, float>) {
    if (std::bit_cast<uint32_t>(field) != 0) WriteValue(writer, index, field);
  } else {
    if (field != T{}) WriteValue(writer, index, field);
  }
}

template <class Root>
std::vector<uint8_t> WriteTableSet(const Root& root) {
  TableWriter writer;
  Root::ForEachTable(root, [&](int32_t table, std::string_view, const auto& rows) {
    for (const auto& row : rows) {
      writer.WriteTag(RowTag(table));
      writer.WriteRecord([&] {
        std::decay_t<decltype(row)>::ForEachField(
            row,
            [&](int32_t index, std::string_view, const auto& field) { WriteField(writer, index, field); });
      });
    }
  });
  return writer.Finish(Root::GetBuildID());
}

}  // namespace table
