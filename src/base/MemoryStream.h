#pragma once
// A stream of bytes in memory with one position, for scripts: reads and writes at the
// position, seeks from the start, the position or the end. The position may pass the end:
// reading there gives nothing, writing there fills the gap with zeros.

#include <cstdint>
#include <vector>

namespace base {

enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

class MemoryStream {
 public:
  MemoryStream() = default;
  // Starts at position 0 over a copy of the bytes.
  explicit MemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t Length() const { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const { return position_; }
  // Throws std::invalid_argument for a negative position.
  void SetPosition(int64_t position);
  // Cuts or extends (with zeros); a position past the new end moves back to it.
  void SetLength(int64_t length);

  // Up to `count` bytes from the position (fewer at the end); throws for a negative count.
  std::vector<uint8_t> Read(int64_t count);
  // The next byte, or -1 at the end.
  int ReadByte();
  void Write(const std::vector<uint8_t>& bytes);
  // Throws std::invalid_argument outside 0 to 255.
  void WriteByte(int value);
  // Returns the new position; throws std::invalid_argument when it would be before the start.
  int64_t Seek(int64_t offset, SeekOrigin origin);
  const std::vector<uint8_t>& ToArray() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace base
