// Replacement of ill-formed UTF-8 following Unicode's "maximal subpart" practice.

#include "common/Utf8.h"

#include <cstdint>
#include <cstring>

namespace utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at p, or 0 when it is ill-formed; in that
// case `subpart` receives how many bytes one replacement character stands for.
size_t SequenceLength(const unsigned char* p, size_t remaining, size_t& subpart) {
  unsigned char c = p[0];
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // overlong
    if (c == 0xED) high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;   // overlong
    if (c == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    subpart = 1;
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
    if (k >= remaining || p[k] < lo || p[k] > hi) {
      subpart = k;
      return 0;
    }
  }
  return length;
}

bool AllAscii(const unsigned char* p, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

}  // namespace

std::string Decode(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (AllAscii(p, n)) return std::string(bytes);

  std::string out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      out.push_back(static_cast<char>(p[i++]));
      continue;
    }
    size_t subpart = 0;
    size_t length = SequenceLength(p + i, n - i, subpart);
    if (length) {
      out.append(bytes.data() + i, length);
      i += length;
    } else {
      out.append(kReplacement);
      i += subpart;
    }
  }
  return out;
}

}  // namespace utf8
