#pragma once
// Net::Crypt: the byte-level primitives of the login handshake. Every value the login server
// must reproduce is fixed to the bit:
//   - 64-bit numbers travel as 8 bytes, least significant first;
//   - DH: G = 5, P = 2^64 - 59; DHExchange(x) = G^x mod P, DHSecret(X, y) = X^y mod P;
//   - HMAC64(x, y): the MD5 compression (without the final add) of the 16 words
//     x1 x0 y1 y0 repeated four times, folded to (r2^r3, r0^r1);
//   - DesEncode: single DES, ECB, each block big-endian words, padded with 0x80 then zeros
//     (always 1 to 8 bytes of padding).
// MD5, SHA-1, HMAC and Base64 come from libcrypto; DES is written here.
// Broken contracts throw std::invalid_argument (or std::out_of_range for a second operand
// shorter than 8 bytes) with the messages below.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Net {

class Crypt {
 public:
  using Bytes = std::vector<uint8_t>;

  static constexpr int32_t SMALL_CHUNK = 256;
  static constexpr uint64_t P = 18446744073709551557ull;
  static constexpr uint64_t G = 5;

  // Milliseconds since 1970-01-01 00:00 UTC.
  static int64_t GetTimeStamp();
  // Eight bytes from the system's secure random source; when they XOR to zero the lowest bit
  // of the first byte is set.
  static Bytes RandomKey();

  static Bytes DesEncode(std::span<const uint8_t> key, std::span<const uint8_t> text);
  static Bytes DesDecode(std::span<const uint8_t> key, std::span<const uint8_t> text);
  // Decrypts into the start of `output` (at least text.size() bytes) and returns the plaintext
  // length.
  static int32_t DesDecode(std::span<const uint8_t> key, std::span<const uint8_t> text,
                           std::span<uint8_t> output);

  static Bytes HashKey(std::span<const uint8_t> key);
  static std::string HexEncode(std::span<const uint8_t> text);
  static Bytes HexDecode(std::string_view text);

  static Bytes HMAC64(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY);
  static Bytes HMAC64_MD5(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY);
  static Bytes HMAC_HASH(std::span<const uint8_t> x, std::span<const uint8_t> text);

  static Bytes MD5(std::span<const uint8_t> data);
  static Bytes MD5(std::span<const uint8_t> data, int32_t offset, int32_t count);
  static Bytes SHA1(std::span<const uint8_t> data);
  static Bytes HMAC_MD5(std::span<const uint8_t> key, std::span<const uint8_t> data);
  static Bytes HMAC_SHA1(std::span<const uint8_t> key, std::span<const uint8_t> data);

  static std::string Base64Encode(std::span<const uint8_t> data);
  // Skips blanks, tabs, carriage returns and line feeds; throws std::invalid_argument
  // ("Invalid Base64 text") on anything else that is not standard padded Base64.
  static Bytes Base64Decode(std::string_view s);

  static Bytes DHExchange(std::span<const uint8_t> x);
  static Bytes DHSecret(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY);
};

}  // namespace Net
