#pragma once
// Net::FrameCutter: the length header of a frame and the cutting of buffered bytes into
// payloads. A frame on the wire is
//   length   header_len bytes (1 to 4), unsigned count of payload bytes, most significant byte
//            first when big_endian is set, least significant first otherwise
//   payload  length bytes
// A frame longer than the receive accumulator can ever hold, or a 4-byte length with its top
// bit set, cannot be received: cutting reports it instead of waiting forever.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/ByteStream.h"
#include "net/Payload.h"

namespace Net {

class FrameCutter {
 public:
  using Log = std::function<void(const std::string&)>;

  // Frames cut in one go: their bytes, copied once into one block, and where each payload lies
  // in it.
  struct Frames {
    struct Span {
      uint32_t offset, size;
    };
    std::shared_ptr<const std::vector<uint8_t>> block;
    std::vector<Span> spans;

    size_t Count() const { return spans.size(); }
    Payload At(size_t i) const { return {block, spans[i].offset, spans[i].size}; }
  };

  // Largest frame (header and payload) the accumulator can hold: its largest capacity.
  static constexpr int64_t kMaxFrame = ByteStream::MAX_SIZE / 2;

  // Throws std::invalid_argument unless header_len is 1 to 4.
  FrameCutter(int32_t header_len, bool big_endian);

  int32_t HeaderLength() const { return header_len; }
  // Largest payload the header can express.
  int64_t MaxPayload() const;

  void encode_message_size(int32_t size, std::span<uint8_t> data) const;
  // Reads the header at `pos`; a 4-byte header with its top bit set gives a negative length.
  int32_t decode_message_size(std::span<const uint8_t> buffer, int32_t pos) const {
    uint32_t value = 0;
    for (int32_t i = 0; i < header_len; ++i)
      value |= static_cast<uint32_t>(buffer[static_cast<size_t>(pos + i)]) << shifts[i];
    return static_cast<int32_t>(value);
  }

  // Cuts every complete frame out of the reader's first Position() bytes into `frames` (which
  // it replaces) and moves the leftover bytes to the reader's start. Returns the length that
  // stopped it when a frame can never be received (the frames before it are cut). `log`, when
  // given, receives the diagnostic lines of each frame.
  std::optional<int64_t> Cut(ByteStream& reader, Frames& frames, const Log* log) const;

 private:
  int32_t header_len;
  // Bit position of each header byte in the length.
  int shifts[4] = {};
};

}  // namespace Net
