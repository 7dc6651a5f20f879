// Hash128 words and text.

#include "formats/Hash128.h"

namespace engine {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each word is stored low byte first, whatever the machine's byte order: 0x04030201 becomes the
// bytes 01 02 03 04.
Hash128 Hash128::FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
  Hash128 hash;
  const uint32_t words[4] = {w0, w1, w2, w3};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b) hash.bytes[w * 4 + b] = static_cast<uint8_t>(words[w] >> (8 * b));
  return hash;
}

// Takes digits of either case, while ToString writes lower case, so upper-case text does not come
// back unchanged.
std::optional<Hash128> Hash128::Parse(std::string_view hex) {
  if (hex.size() != 32) return std::nullopt;
  Hash128 hash;
  for (size_t i = 0; i < 16; ++i) {
    int high = HexValue(hex[2 * i]);
    int low = HexValue(hex[2 * i + 1]);
    // HexValue's -1 must be caught before the digits are combined.
    if (high < 0 || low < 0) return std::nullopt;
    hash.bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return hash;
}

// Undoes FromWords by starting at the word's highest byte. The index must be 0 to 3; it is not
// checked.
uint32_t Hash128::Word(int index) const {
  uint32_t word = 0;
  for (int b = 3; b >= 0; --b) word = word << 8 | bytes[index * 4 + b];
  return word;
}

std::string Hash128::ToString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(32, '0');
  for (size_t i = 0; i < 16; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace engine
