#pragma once
// A 128-bit content hash as a bundle manifest records it: 16 bytes, written as 32 hexadecimal
// digits (two per byte, in byte order). Its four 32-bit words are the little-endian words of
// bytes 0-3, 4-7, 8-11 and 12-15.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct Hash128 {
  std::array<uint8_t, 16> bytes{};

  static Hash128 FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
  // Accepts exactly 32 hexadecimal digits of either case.
  static std::optional<Hash128> Parse(std::string_view hex);

  uint32_t Word(int index) const;
  // Lower-case digits.
  std::string ToString() const;

  bool operator==(const Hash128&) const = default;
};

}  // namespace engine
