#pragma once
// TableReader: reads the values of a table file from a TableStream without passing its
// bound. A sub-reader shares its parent's stream and position and has a nearer bound (the
// end of a record). Every failed read throws std::runtime_error("Out of struct bound").
//
// All numbers are little-endian, with no padding:
//   int32 / uint32 / float / enumeration  4 bytes     int64 / uint64  8 bytes
//   bool  1 byte, non-zero is true        byte block / string  int32 n, then n bytes
//   record  int32 n = size of its content, then n bytes of tagged fields
//   tag   int32 (type code << 16) | field index; a field is a tag followed by its value.
// File: string "TT", int32 version 4, string build id, string digest (32 lower-case hex
// digits of the MD5 of every byte after the digest string), then the body: the root's
// fields up to the end of the file.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tables/TableStream.h"

namespace table {

static_assert(std::endian::native == std::endian::little,
              "table files are read by copying little-endian bytes");

enum class HeaderResult : int32_t {
  Ok = 0,
  NotTT = 1,
  WrongVersion = 2,
  WrongBuildId = 3,
  WrongDigest = 4,
};

// What a header result means, for messages.
std::string_view Describe(HeaderResult result);

// The header's digest of `bytes`: the MD5 as 32 lower-case hexadecimal digits.
std::string Digest(std::span<const uint8_t> bytes);

class TableReader {
 public:
  static constexpr int32_t kVersion = 4;

  // Bound: the stream's length.
  explicit TableReader(TableStream& stream);
  // Bound: `bound`, which must lie between the stream's position and the parent's bound.
  TableReader(TableReader& parent, int64_t bound);

  int64_t Bound() const { return bound_; }
  // The bytes from the position to the bound, for looking ahead without reading.
  std::span<const uint8_t> Remaining() const {
    return stream_->Rest().first(static_cast<size_t>(bound_ - stream_->Position()));
  }
  // Moves past `size` bytes that Remaining() showed to be there.
  void Skip(size_t size) { stream_->Take(size); }

  // Checks the header and leaves the position at the start of the body. Without an expected
  // build id any build id is accepted.
  HeaderResult ReadHeader(std::optional<std::string_view> expectedBuildId);

  // -1 (nothing read) when fewer than 4 bytes remain before the bound: no more fields.
  int32_t ReadTag() {
    if (bound_ - stream_->Position() < 4) return -1;
    return Scalar<int32_t>();
  }

  int32_t ReadInt32() { return Checked<int32_t>(); }
  int64_t ReadInt64() { return Checked<int64_t>(); }
  uint32_t ReadUInt32() { return Checked<uint32_t>(); }
  uint64_t ReadUInt64() { return Checked<uint64_t>(); }
  float ReadFloat() { return Checked<float>(); }
  bool ReadBool() { return Checked<uint8_t>() != 0; }
  std::vector<uint8_t> ReadBytes();
  // Ill-formed UTF-8 becomes U+FFFD.
  std::string ReadString();
  template <class E>
  E ReadEnum() {
    static_assert(std::is_enum_v<E>);
    return static_cast<E>(ReadInt32());
  }

  // Reads a record into `row`, a new row with its defaults: the record's size (checked only
  // against the stream's end), then `handler(row, sub-reader)` bounded by the record's end. A
  // size that is negative or reaches past this reader's bound fails. The position is left
  // where the handler stopped.
  template <class Row, class Handler>
  void ReadRecord(Row& row, Handler&& handler) {
    int32_t size;
    stream_->Read(&size, sizeof size);
    TableReader record(*this, stream_->Position() + size);
    handler(row, record);
  }

 private:
  void Require(int64_t size) {
    if (size > bound_ - stream_->Position()) TableStream::OutOfBound();
  }
  template <class T>
  T Scalar() {
    T value;
    std::memcpy(&value, stream_->Take(sizeof(T)), sizeof(T));
    return value;
  }
  template <class T>
  T Checked() {
    Require(sizeof(T));
    return Scalar<T>();
  }
  // The length of a byte block or string, then a check of its content.
  size_t BlockLength();

  TableStream* stream_;
  int64_t bound_;
};

}  // namespace table
