// Net::FrameCutter: header coding, frame cutting and compaction of the receive accumulator.

#include "net/FrameCutter.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

namespace Net {

FrameCutter::FrameCutter(int32_t header_len, bool big_endian) : header_len(header_len) {
  if (header_len < 1 || header_len > 4)
    throw std::invalid_argument(fmt::format("header length must be 1 to 4 bytes, not {0}", header_len));
  for (int32_t i = 0; i < header_len; ++i) shifts[i] = 8 * (big_endian ? header_len - 1 - i : i);
}

int64_t FrameCutter::MaxPayload() const {
  if (header_len == 4) return std::numeric_limits<int32_t>::max() - header_len;
  return (int64_t{1} << (8 * header_len)) - 1;
}

void FrameCutter::encode_message_size(int32_t size, std::span<uint8_t> data) const {
  const auto value = static_cast<uint32_t>(size);
  for (int32_t i = 0; i < header_len; ++i)
    data[static_cast<size_t>(i)] = static_cast<uint8_t>(value >> shifts[i]);
}

std::optional<int64_t> FrameCutter::Cut(ByteStream& reader, Frames& frames, const Log* log) const {
  const std::vector<uint8_t>& buffer = reader.Buffer();
  const int32_t total = reader.Position();
  int32_t p = 0;
  std::optional<int64_t> unreceivable;
  frames.block.reset();
  frames.spans.clear();
  while (total - p >= header_len) {
    const int32_t length = decode_message_size(buffer, p);
    if (length < 0 || header_len + int64_t{length} > kMaxFrame) {
      unreceivable = length;
      break;
    }
    if (total - p < header_len + length) {
      if (log) (*log)(fmt::format("=====??break {0}|{1}", total - p, length));
      break;
    }
    frames.spans.push_back({static_cast<uint32_t>(p + header_len), static_cast<uint32_t>(length)});
    p += header_len + length;
    if (log) (*log)(fmt::format("=====recvQueue?????{0}|{1}|{2}|{3}", total - p, p, total, length));
  }
  if (p == 0) return unreceivable;
  frames.block = std::make_shared<const std::vector<uint8_t>>(buffer.begin(), buffer.begin() + p);
  const int32_t left = total - p;
  reader.Seek(0, ByteStream::SEEK_BEGIN);
  if (left > 0) reader.Write(reader.Buffer(), p, left);
  return unreceivable;
}

}  // namespace Net
