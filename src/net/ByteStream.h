#pragma once
// Net::ByteStream: a growable byte buffer with one position. There is no count of valid bytes:
// its end, for seeking and reading, is always its capacity. Growth doubles from the current
// capacity and is refused silently once it would reach MAX_SIZE. ReadByte and the private
// single-byte write do not check the capacity: an access past it throws std::out_of_range after
// the position has moved by one. The stream also knows its length, the furthest byte written
// (or the size of a buffer given to it), which is what a sender of the stream sends.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Net {

class ByteStream {
 public:
  // Seek origins 0, 1 and 2. The C library's SEEK_CUR and SEEK_END macros take those two
  // names, so the origins from the position and from the capacity are spelled out.
  static constexpr int32_t SEEK_BEGIN = 0;
  static constexpr int32_t SEEK_CURRENT = 1;
  static constexpr int32_t SEEK_FROM_END = 2;
  static constexpr int32_t MAX_SIZE = 16777216;

  ByteStream();

  // The live storage; callers may read and write it directly and then move the position.
  std::vector<uint8_t>& Buffer() { return buffer; }
  const std::vector<uint8_t>& Buffer() const { return buffer; }
  // Replaces the storage, whose bytes all count as written; the position stays where it was.
  void Buffer(std::vector<uint8_t> value) {
    buffer = std::move(value);
    length = static_cast<int32_t>(buffer.size());
  }

  int32_t Position() const { return pos; }
  int32_t Capcity() const { return static_cast<int32_t>(buffer.size()); }
  // One past the furthest byte written, never beyond the capacity.
  int32_t Length() const { return std::min(length, Capcity()); }

  void Expand(int32_t size);
  void WriteByte(uint8_t b);
  // Throws std::out_of_range when `data` holds fewer than offset + length bytes or the buffer
  // could not grow enough; the bytes before the failing one are stored.
  void Write(const std::vector<uint8_t>& data, int32_t offset, int32_t length);
  void Write(const std::vector<uint8_t>& data, int32_t offset, uint32_t length);
  int32_t Seek(int32_t offset, int32_t whence);
  int32_t Seek(uint32_t offset, int32_t whence);
  uint8_t ReadByte();
  int32_t Read(std::vector<uint8_t>& bytes, int32_t offset, int32_t length);
  int32_t Read(std::vector<uint8_t>& bytes, int32_t offset, uint32_t length);

  std::vector<uint8_t> buffer;

 private:
  void _WriteByte(uint8_t b);

  int32_t pos = 0;
  int32_t length = 0;
};

}  // namespace Net
