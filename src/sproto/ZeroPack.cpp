// sproto's zero-packing and unpacking.

#include "sproto/ZeroPack.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace sproto {

namespace {

constexpr int kMaxRunWords = 256;

// The word's bytes in memory order, byte i in bits 8i to 8i+7.
uint64_t Load(const uint8_t* w) {
  uint64_t v;
  std::memcpy(&v, w, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void Store(uint8_t* out, uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(out, &v, 8);
}

// Bit i set when byte i of the word is non-zero.
uint8_t NonZeroMask(const uint8_t* w) {
  const uint64_t v = Load(w);
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  // Each byte's top bit: set when the byte is non-zero.
  const uint64_t top = (((v & kLow7) + kLow7) | v) & ~kLow7;
  // Gathers bit 8i+7 into bit i of the top byte.
  return static_cast<uint8_t>(((top >> 7) * 0x0102040810204080) >> 56);
}

// For each tag byte: how many bytes of the word it keeps, and where they go, in order.
struct TagBytes {
  uint8_t count = 0;
  uint8_t at[8] = {};
};

constexpr auto kTags = [] {
  std::array<TagBytes, 256> tags{};
  for (int tag = 0; tag < 256; ++tag)
    for (uint8_t bit = 0; bit < 8; ++bit)
      if (tag & (1 << bit)) tags[tag].at[tags[tag].count++] = bit;
  return tags;
}();

}  // namespace

size_t PackBound(size_t size) {
  return size + (size + 2047) / 2048 * 2 + 2;
}

size_t Pack(const uint8_t* src, size_t size, uint8_t* out) {
  uint8_t* o = out;
  uint8_t* run = nullptr;  // the "ff N" header of the open run
  int runWords = 0;
  uint8_t last[8] = {};
  for (size_t i = 0; i < size; i += 8) {
    const uint8_t* word = src + i;
    if (size - i < 8) {
      std::memcpy(last, word, size - i);
      word = last;
    }
    uint8_t mask = NonZeroMask(word);
    int nonZero = kTags[mask].count;
    if (runWords > 0 && nonZero >= 6) {
      std::memcpy(o, word, 8);
      o += 8;
      if (++runWords == kMaxRunWords) {
        run[1] = static_cast<uint8_t>(runWords - 1);
        runWords = 0;
      }
      continue;
    }
    if (runWords > 0) {
      run[1] = static_cast<uint8_t>(runWords - 1);
      runWords = 0;
    }
    if (nonZero == 8) {
      run = o;
      run[0] = 0xff;
      std::memcpy(o + 2, word, 8);
      o += 10;
      runWords = 1;
      continue;
    }
    *o++ = mask;
    for (unsigned m = mask; m; m &= m - 1) *o++ = word[std::countr_zero(m)];
  }
  if (runWords > 0) run[1] = static_cast<uint8_t>(runWords - 1);
  return static_cast<size_t>(o - out);
}

int64_t UnpackedSize(const uint8_t* src, size_t size) {
  int64_t total = 0;
  size_t i = 0;
  while (i < size) {
    uint8_t tag = src[i++];
    size_t bytes;
    if (tag == 0xff) {
      if (i >= size) return -1;
      bytes = (static_cast<size_t>(src[i++]) + 1) * 8;
      total += static_cast<int64_t>(bytes);
    } else {
      bytes = kTags[tag].count;
      total += 8;
    }
    if (bytes > size - i) return -1;
    i += bytes;
  }
  return total;
}

void Unpack(const uint8_t* src, size_t size, uint8_t* out) {
  size_t i = 0;
  while (i < size) {
    uint8_t tag = src[i++];
    if (tag == 0xff) {
      size_t bytes = (static_cast<size_t>(src[i++]) + 1) * 8;
      std::memcpy(out, src + i, bytes);
      out += bytes;
      i += bytes;
      continue;
    }
    if (tag == 0) {
      std::memset(out, 0, 8);
      out += 8;
      continue;
    }
    const TagBytes& kept = kTags[tag];
    Store(out, 0);
    for (int k = 0; k < kept.count; ++k) out[kept.at[k]] = src[i + static_cast<size_t>(k)];
    i += kept.count;
    out += 8;
  }
}

}  // namespace sproto
