#pragma once
// TableStream: the byte stream a table reader works on, with one position, over bytes held
// in memory (a table file is read whole anyway: its digest covers every byte after the
// header).

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

namespace table {

class TableStream {
 public:
  // Owns the bytes.
  explicit TableStream(std::vector<uint8_t> bytes);
  // Views bytes that the caller keeps alive for the stream's lifetime.
  explicit TableStream(std::span<const uint8_t> bytes);
  // Throws std::runtime_error when the file cannot be read.
  static TableStream FromFile(const std::filesystem::path& path);

  TableStream(TableStream&&) = default;
  TableStream& operator=(TableStream&&) = default;
  TableStream(const TableStream&) = delete;
  TableStream& operator=(const TableStream&) = delete;

  int64_t Length() const { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const { return position_; }
  // The bytes from the position to the end.
  std::span<const uint8_t> Rest() const { return bytes_.subspan(static_cast<size_t>(position_)); }

  // Copies `size` bytes and moves past them; fails with "Out of struct bound" (nothing read)
  // when fewer remain.
  void Read(void* out, size_t size) {
    if (size > static_cast<uint64_t>(Length() - position_)) OutOfBound();
    std::memcpy(out, bytes_.data() + position_, size);
    position_ += static_cast<int64_t>(size);
  }
  // Moves past `size` bytes and returns where they start; the caller has checked the size.
  const uint8_t* Take(size_t size) {
    const uint8_t* at = bytes_.data() + position_;
    position_ += static_cast<int64_t>(size);
    return at;
  }

  [[noreturn]] static void OutOfBound();

 private:
  std::vector<uint8_t> owned_;
  std::span<const uint8_t> bytes_;
  int64_t position_ = 0;
};

}  // namespace table
