// Net::ByteStream: growth, seeking and the byte copies.

#include "net/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Net {

namespace {

[[noreturn]] void ThrowOutOfRange(int64_t index, size_t size) {
  throw std::out_of_range("index " + std::to_string(index) + " outside a buffer of " + std::to_string(size) +
                          " bytes");
}

// How many bytes from `index` on lie inside an array of `size` bytes.
int64_t RoomFrom(int64_t index, size_t size) {
  return index < 0 ? 0 : std::max<int64_t>(0, static_cast<int64_t>(size) - index);
}

}  // namespace

ByteStream::ByteStream() : buffer(256) {}

void ByteStream::Expand(int32_t size) {
  const int64_t cap = Capcity();
  if (cap - pos >= size) return;
  // A zero capacity never grows by doubling: the request is refused like one past the limit.
  if (cap == 0) return;
  int64_t n = cap;
  while (n - pos < size) {
    n *= 2;
    if (n > MAX_SIZE - 1) return;
  }
  std::vector<uint8_t> grown(static_cast<size_t>(n));
  std::copy(buffer.begin(), buffer.end(), grown.begin());
  buffer = std::move(grown);
}

void ByteStream::_WriteByte(uint8_t b) {
  const int32_t at = pos++;
  if (at < 0 || static_cast<size_t>(at) >= buffer.size()) ThrowOutOfRange(at, buffer.size());
  buffer[static_cast<size_t>(at)] = b;
  length = std::max(length, pos);
}

void ByteStream::WriteByte(uint8_t b) {
  Expand(1);
  _WriteByte(b);
}

void ByteStream::Write(const std::vector<uint8_t>& data, int32_t offset, int32_t length) {
  Expand(length);
  if (length <= 0) return;
  // Same outcome as storing byte by byte: the copy stops at the first byte that is missing in
  // `data` or has no room in the buffer; a missing buffer slot still moves the position.
  const int64_t fromData = RoomFrom(offset, data.size());
  const int64_t intoBuffer = RoomFrom(pos, buffer.size());
  const int64_t n = std::min<int64_t>({length, fromData, intoBuffer});
  if (n > 0) std::memmove(buffer.data() + pos, data.data() + offset, static_cast<size_t>(n));
  pos += static_cast<int32_t>(n);
  this->length = std::max(this->length, pos);
  if (n == length) return;
  if (fromData <= n) ThrowOutOfRange(static_cast<int64_t>(offset) + n, data.size());
  _WriteByte(0);
}

void ByteStream::Write(const std::vector<uint8_t>& data, int32_t offset, uint32_t length) {
  Write(data, offset, static_cast<int32_t>(length));
}

int32_t ByteStream::Seek(int32_t offset, int32_t whence) {
  switch (whence) {
    case SEEK_BEGIN:
      pos = offset;
      break;
    case SEEK_CURRENT:
      pos = static_cast<int32_t>(static_cast<uint32_t>(pos) + static_cast<uint32_t>(offset));
      break;
    case SEEK_FROM_END:
      pos = static_cast<int32_t>(static_cast<uint32_t>(offset) + static_cast<uint32_t>(Capcity()));
      break;
    default:
      break;
  }
  Expand(0);
  return pos;
}

int32_t ByteStream::Seek(uint32_t offset, int32_t whence) {
  return Seek(static_cast<int32_t>(offset), whence);
}

uint8_t ByteStream::ReadByte() {
  const int32_t at = pos++;
  if (at < 0 || static_cast<size_t>(at) >= buffer.size()) ThrowOutOfRange(at, buffer.size());
  return buffer[static_cast<size_t>(at)];
}

int32_t ByteStream::Read(std::vector<uint8_t>& bytes, int32_t offset, int32_t length) {
  if (length <= 0) return length;
  const int64_t available = RoomFrom(pos, buffer.size());
  const int64_t intoBytes = RoomFrom(offset, bytes.size());
  const int64_t n = std::min<int64_t>({length, available, intoBytes});
  if (n > 0) std::memcpy(bytes.data() + offset, buffer.data() + pos, static_cast<size_t>(n));
  pos += static_cast<int32_t>(n);
  if (n == length || n == available) return static_cast<int32_t>(n);
  // The destination is too short: the byte was read (the position moved) but had nowhere to go.
  ++pos;
  ThrowOutOfRange(static_cast<int64_t>(offset) + n, bytes.size());
}

int32_t ByteStream::Read(std::vector<uint8_t>& bytes, int32_t offset, uint32_t length) {
  return Read(bytes, offset, static_cast<int32_t>(length));
}

}  // namespace Net
