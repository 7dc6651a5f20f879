#pragma once
// Net::Payload: the bytes of one received frame. The frames cut in one pass of the receive
// worker are copied together into one block, which each payload shares and keeps alive, so a
// payload may be held on any thread for as long as needed without a copy of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Net {

class Payload {
 public:
  Payload() = default;
  Payload(std::shared_ptr<const std::vector<uint8_t>> block, size_t offset, size_t size)
      : block_(std::move(block)), offset_(offset), size_(size) {}

  const uint8_t* Data() const { return block_ ? block_->data() + offset_ : nullptr; }
  size_t Size() const { return size_; }
  std::span<const uint8_t> Span() const { return {Data(), size_}; }
  std::vector<uint8_t> ToVector() const { return {Data(), Data() + size_}; }
  const uint8_t* begin() const { return Data(); }
  const uint8_t* end() const { return Data() + size_; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> block_;
  size_t offset_ = 0;
  size_t size_ = 0;
};

}  // namespace Net
