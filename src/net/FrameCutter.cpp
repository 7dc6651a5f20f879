// Net::FrameCutter: header coding, frame cutting and compaction of the receive accumulator.

#include "net/FrameCutter.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>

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

namespace {

using Spans = std::vector<FrameCutter::Frames::Span>;
using FindFn = int32_t (*)(const uint8_t*, int32_t, Spans&, std::optional<int64_t>&, const FrameCutter::Log*,
                           std::vector<uint8_t>&);

// Finds the complete frames in buffer[0, total), copies their bytes to `block` and returns the
// end of the last one. With the header's form and the logging fixed at compile time, the scan
// is a tight loop of straight-line header reads.
template <int32_t N, bool kBigEndian>
uint32_t ReadHeader(const uint8_t* at) {
  if constexpr (N == 2 || N == 4) {
    using Word = std::conditional_t<N == 2, uint16_t, uint32_t>;
    Word word;
    std::memcpy(&word, at, N);
    if constexpr (kBigEndian != (std::endian::native == std::endian::big)) {
      if constexpr (N == 2)
        word = __builtin_bswap16(word);
      else
        word = __builtin_bswap32(word);
    }
    return word;
  } else {
    uint32_t value = 0;
    for (int32_t i = 0; i < N; ++i)
      value |= static_cast<uint32_t>(at[i]) << (8 * (kBigEndian ? N - 1 - i : i));
    return value;
  }
}

template <int32_t N, bool kBigEndian, bool kLogged>
int32_t FindFrames(const uint8_t* buffer, int32_t total, Spans& spans, std::optional<int64_t>& unreceivable,
                   const FrameCutter::Log* log, std::vector<uint8_t>& block) {
  // Unsigned positions: each header read waits for the one before, and needs no widening.
  const auto end = static_cast<size_t>(total);
  size_t p = 0;
  size_t copied = 0;
  while (end - p >= N) {
    // Copying as the scan goes lets the copy overlap the header reads. The block is sized at
    // once for every byte that may prove complete.
    if (p - copied >= 8192) {
      if (block.empty()) block.reserve(end);
      block.insert(block.end(), buffer + copied, buffer + p);
      copied = p;
    }
    __builtin_prefetch(buffer + p + 2048);
    const auto length = static_cast<int32_t>(ReadHeader<N, kBigEndian>(buffer + p));
    if (length < 0 || N + int64_t{length} > FrameCutter::kMaxFrame) {
      unreceivable = length;
      break;
    }
    if (end - p < N + static_cast<size_t>(length)) {
      if constexpr (kLogged) (*log)(fmt::format("=====??break {0}|{1}", end - p, length));
      break;
    }
    spans.push_back({static_cast<uint32_t>(p + N), static_cast<uint32_t>(length)});
    p += N + static_cast<size_t>(length);
    if constexpr (kLogged)
      (*log)(fmt::format("=====recvQueue?????{0}|{1}|{2}|{3}", end - p, p, total, length));
  }
  if (block.empty()) block.reserve(p);
  block.insert(block.end(), buffer + copied, buffer + p);
  return static_cast<int32_t>(p);
}

template <int32_t N>
FindFn Pick(bool bigEndian, bool logged) {
  if (bigEndian) return logged ? FindFrames<N, true, true> : FindFrames<N, true, false>;
  return logged ? FindFrames<N, false, true> : FindFrames<N, false, false>;
}

}  // namespace

std::optional<int64_t> FrameCutter::Cut(ByteStream& reader, Frames& frames, const Log* log) const {
  const std::vector<uint8_t>& buffer = reader.Buffer();
  const int32_t total = reader.Position();
  std::optional<int64_t> unreceivable;
  frames.block.reset();
  frames.spans.clear();
  auto block = std::make_shared<std::vector<uint8_t>>();
  // A one-byte header reads the same either way.
  const bool bigEndian = header_len > 1 && shifts[0] != 0;
  const FindFn find = header_len == 1   ? Pick<1>(bigEndian, log)
                      : header_len == 2 ? Pick<2>(bigEndian, log)
                      : header_len == 3 ? Pick<3>(bigEndian, log)
                                        : Pick<4>(bigEndian, log);
  const int32_t p = find(buffer.data(), total, frames.spans, unreceivable, log, *block);
  if (p == 0) return unreceivable;
  frames.block = std::move(block);
  const int32_t left = total - p;
  reader.Seek(0, ByteStream::SEEK_BEGIN);
  if (left > 0) reader.Write(reader.Buffer(), p, left);
  return unreceivable;
}

}  // namespace Net
