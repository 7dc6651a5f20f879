/*
 * Reads and writes bytes at one shared position and turns bad arguments into
 * std::invalid_argument. New lengths and positions pass through CheckSize, which caps them at 2
 * GiB, before any state changes. Seek ends in SetPosition and WriteByte in Write, so the same
 * limits hold there.
 */
#include "base/MemoryStream.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace base {

namespace {
// Streams live in memory: a length beyond this is a script's mistake, not a request.
constexpr int64_t kMaxLength = int64_t{1} << 31;

void CheckSize(int64_t n, const char* what) {
  if (n < 0)
    throw std::invalid_argument(std::string(what) + " must not be negative (got " + std::to_string(n) + ")");
  if (n > kMaxLength)
    throw std::invalid_argument(std::string(what) + " is beyond the 2 GiB a memory stream holds");
}
}  // namespace

void MemoryStream::SetPosition(int64_t position) {
  CheckSize(position, "a stream position");
  position_ = position;
}

void MemoryStream::SetLength(int64_t length) {
  CheckSize(length, "a stream length");
  bytes_.resize(static_cast<size_t>(length));
  position_ = std::min(position_, length);
}

std::vector<uint8_t> MemoryStream::Read(int64_t count) {
  if (count < 0)
    throw std::invalid_argument("a read count must not be negative (got " + std::to_string(count) + ")");
  // The count check must come first, as clamp needs its upper bound to be at least 0. With 5
  // bytes, position 3 and count 10 this gives 2; at position 8 it gives 0 instead of -3.
  const int64_t n = std::clamp<int64_t>(Length() - position_, 0, count);
  if (n == 0) return {};
  auto first = bytes_.begin() + position_;
  std::vector<uint8_t> out(first, first + n);
  position_ += n;
  return out;
}

int MemoryStream::ReadByte() {
  if (position_ >= Length()) return -1;
  return bytes_[static_cast<size_t>(position_++)];
}

void MemoryStream::Write(const std::vector<uint8_t>& bytes) {
  const int64_t end = position_ + static_cast<int64_t>(bytes.size());
  CheckSize(end, "a stream length");
  // Growing before the copy also zero-fills a gap: 5 bytes, position 8 and 2 new bytes make a
  // length of 10 with zeros at 5 to 7.
  if (end > Length()) bytes_.resize(static_cast<size_t>(end));
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + position_);
  position_ = end;
}

void MemoryStream::WriteByte(int value) {
  if (value < 0 || value > 255)
    throw std::invalid_argument("a byte is 0 to 255 (got " + std::to_string(value) + ")");
  Write({static_cast<uint8_t>(value)});
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t from = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Length();
  int64_t target = 0;
  // Checked addition, since a caller may pass any 64-bit offset and signed overflow is undefined.
  if (__builtin_add_overflow(from, offset, &target))
    throw std::invalid_argument("a seek offset out of range");
  if (target < 0)
    throw std::invalid_argument("cannot seek before the start of the stream (to " + std::to_string(target) +
                                ")");
  SetPosition(target);
  return position_;
}

}  // namespace base
