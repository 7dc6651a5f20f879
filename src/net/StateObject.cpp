// Net::StateObject: appending with bounded growth and the line-feed search.

#include "net/StateObject.h"

#include <algorithm>
#include <cstring>

namespace Net {

bool StateObject::WriteBytes(const uint8_t* bytes, int32_t start, int32_t length) {
  if (length <= 0) return true;
  // The sum is taken in 64 bits so that a large length cannot overflow before the limit test.
  const int64_t needed = int64_t{offset} + length;
  if (needed > kLimit) return false;
  if (needed > static_cast<int64_t>(buffer.size())) {
    size_t size = buffer.size();
    while (static_cast<int64_t>(size) < needed) size *= 2;
    // Holding 1000 bytes and adding 1500 needs 2500, so 1024 doubles to 4096. Doubling keeps
    // repeated small appends from reallocating each time.
    buffer.resize(std::min<size_t>(size, kLimit));
  }
  std::memcpy(buffer.data() + offset, bytes + start, static_cast<size_t>(length));
  offset += length;
  return true;
}

// Searches only the first `offset` bytes, since anything beyond them is padding or old data.
int32_t StateObject::CheckLineFeed(uint8_t lineFeed) const {
  const auto* end = buffer.data() + offset;
  const auto* found = std::find(buffer.data(), end, lineFeed);
  return found == end ? -1 : static_cast<int32_t>(found - buffer.data());
}

}  // namespace Net
