#pragma once
// Net::StateObject: a byte buffer of the login transport with a count of bytes held. It starts
// at BufferSize bytes; the line accumulator may grow to kLimit for a long line.

#include <cstdint>
#include <vector>

namespace Net {

class StateObject {
 public:
  static constexpr int32_t BufferSize = 1024;
  static constexpr int32_t kLimit = 64 * 1024;

  // Appends `length` bytes of `bytes` from `start`; a length of 0 or less does nothing. False
  // (and nothing appended) when the bytes would take the buffer past kLimit.
  bool WriteBytes(const uint8_t* bytes, int32_t start, int32_t length);
  // Index of the first of the held bytes equal to `lineFeed`, or -1.
  int32_t CheckLineFeed(uint8_t lineFeed) const;

  std::vector<uint8_t> buffer = std::vector<uint8_t>(BufferSize);
  int32_t offset = 0;
};

}  // namespace Net
