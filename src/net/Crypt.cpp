// Net::Crypt: DES (table-driven, tables derived at compile time from the standard S-boxes and
// permutations), the MD5 compression, the 64-bit DH arithmetic, and thin libcrypto wrappers.

#include "net/Crypt.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

namespace Net {

namespace {

using Bytes = Crypt::Bytes;

// ---- DES ----------------------------------------------------------------------------------

constexpr uint8_t kSBox[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

// Entries count bits from 1 at the most significant end, as in the other DES bit tables here;
// entry j names the input bit that becomes output bit j + 1.
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// The first 28 entries fill C and the last 28 fill D. Bits 8, 16 and so on to 64 do not appear, so
// the lowest bit of each key byte has no effect on the cipher.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 bits of C and D joined, giving eight groups of six, one for each S-box.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so C and D are back at their starting values after the last round.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// n must lie between 1 and 31: with 0 the other shift would be by 32, which is undefined for a
// 32-bit value. The same holds for Rotr.
constexpr uint32_t Rotl(uint32_t v, int n) {
  return (v << n) | (v >> (32 - n));
}
constexpr uint32_t Rotr(uint32_t v, int n) {
  return (v >> n) | (v << (32 - n));
}

// The round works on halves rotated left by one bit, so that every 6-bit group of the
// expansion lies whole in a byte lane of the half or of the half rotated right by 4. The
// combined S-box and P tables therefore give their output in that rotated form too.
using SpTables = std::array<std::array<uint32_t, 64>, 8>;

// Merges each S-box with the P permutation and the one-bit rotation, so that a round is eight
// lookups and XORs. It is evaluated at compile time.
constexpr SpTables MakeSpTables() {
  SpTables sp{};
  for (int box = 0; box < 8; ++box) {
    for (int v = 0; v < 64; ++v) {
      // The outer two bits of v choose the row and the middle four the column. For box 0 and v =
      // 33 (100001) that is row 3, column 0, value 15, so s is 0xF0000000; P turns it into
      // 0x00808202 and the rotation into 0x01010404.
      const int row = ((v >> 4) & 2) | (v & 1);
      const int col = (v >> 1) & 15;
      const uint32_t s = static_cast<uint32_t>(kSBox[box][row * 16 + col]) << (28 - 4 * box);
      uint32_t p = 0;
      for (int j = 0; j < 32; ++j)
        if (s & (1u << (32 - kP[j]))) p |= 1u << (31 - j);
      sp[static_cast<size_t>(box)][static_cast<size_t>(v)] = Rotl(p, 1);
    }
  }
  return sp;
}

constexpr SpTables kSp = MakeSpTables();

// 16 rounds of two words: the expansion groups 8, 6, 4, 2 (byte lanes 0..3) and 7, 5, 3, 1.
using Schedule = std::array<uint32_t, 32>;

// Turns 8 key bytes into the 32 words that DesCryptBlock reads in encryption order; DesDecode
// passes them through Reversed. Any other key size throws.
Schedule DesKeySchedule(std::span<const uint8_t> key) {
  if (key.size() != 8)
    throw std::invalid_argument(fmt::format("Invalid key size {0}, need 8 bytes", key.size()));
  uint64_t k = 0;
  // Loads the key big-endian, so the bit the tables call n is at shift 64 - n. The first entry of
  // kPC1, 57, means shift 7, the top bit of the last byte.
  for (uint8_t b : key) k = (k << 8) | b;
  uint64_t cd = 0;
  for (int j = 0; j < 56; ++j) cd = (cd << 1) | ((k >> (64 - kPC1[j])) & 1);
  uint32_t c = static_cast<uint32_t>(cd >> 28), d = static_cast<uint32_t>(cd & 0x0FFFFFFF);
  Schedule sk{};
  for (int round = 0; round < 16; ++round) {
    const int s = kShifts[round];
    // A rotation within 28 bits: the mask drops what the left shift pushes beyond them. C and D
    // carry over from round to round, so the rounds must be computed in order.
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    const uint64_t joined = (static_cast<uint64_t>(c) << 28) | d;
    uint64_t sub = 0;
    for (int j = 0; j < 48; ++j) sub = (sub << 1) | ((joined >> (56 - kPC2[j])) & 1);
    // Group 0 is the top six bits of the 48-bit round key and group 7 the lowest six.
    auto group = [&](int g) { return static_cast<uint32_t>((sub >> (42 - 6 * g)) & 0x3F); };
    // Each group gets its own byte lane, in the order in which DesRound pairs lanes with S-boxes;
    // changing one side without the other breaks the cipher.
    sk[static_cast<size_t>(2 * round)] = group(7) | group(5) << 8 | group(3) << 16 | group(1) << 24;
    sk[static_cast<size_t>(2 * round + 1)] = group(6) | group(4) << 8 | group(2) << 16 | group(0) << 24;
  }
  return sk;
}

// Decryption is the same network with the round keys in opposite order. Only the rounds are
// reversed: the two words of a round keep their places, so r[0] and r[1] come from sk[30] and
// sk[31].
Schedule Reversed(const Schedule& sk) {
  Schedule r{};
  for (size_t i = 0; i < 16; ++i) {
    r[2 * i] = sk[30 - 2 * i];
    r[2 * i + 1] = sk[31 - 2 * i];
  }
  return r;
}

inline uint32_t LoadBigEndian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

inline void StoreBigEndian32(uint32_t v, uint8_t* b) {
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

// Exchanges the bits of b under mask with the bits of a under mask << shift, without a temporary
// copy of either word. Applying it twice with the same arguments restores both, which
// FinalPermutation relies on.
inline void SwapMask(uint32_t& a, uint32_t& b, int shift, uint32_t mask) {
  const uint32_t t = ((a >> shift) ^ b) & mask;
  b ^= t;
  a ^= t << shift;
}

// Does the DES initial permutation by swapping groups of bits between the halves. The last swap,
// of single bits, is merged with the rotations, so both halves come out rotated left by one, the
// form that kSp and DesRound expect.
inline void InitialPermutation(uint32_t& x, uint32_t& y) {
  SwapMask(x, y, 4, 0x0F0F0F0F);
  SwapMask(x, y, 16, 0x0000FFFF);
  SwapMask(y, x, 2, 0x33333333);
  SwapMask(y, x, 8, 0x00FF00FF);
  y = Rotl(y, 1);
  const uint32_t t = (x ^ y) & 0xAAAAAAAA;
  x ^= t;
  y ^= t;
  x = Rotl(x, 1);
}

// Inverse of InitialPermutation; takes the halves in output order (the swap after the last round).
inline void FinalPermutation(uint32_t& x, uint32_t& y) {
  // Undoes the steps of InitialPermutation from last to first, starting with the rotation of x; a
  // change to one function must be mirrored in the other.
  x = Rotr(x, 1);
  const uint32_t t = (x ^ y) & 0xAAAAAAAA;
  x ^= t;
  y ^= t;
  y = Rotr(y, 1);
  SwapMask(y, x, 8, 0x00FF00FF);
  SwapMask(y, x, 2, 0x33333333);
  SwapMask(x, y, 16, 0x0000FFFF);
  SwapMask(x, y, 4, 0x0F0F0F0F);
}

// One Feistel round: b is changed by a function of a and the two key words, and a is left alone.
// The expansion needs no separate step, because the lanes of a and of a rotated right by 4 already
// hold the overlapping six-bit groups. The 0x3F masks discard the two spare bits of each lane.
inline void DesRound(uint32_t a, uint32_t& b, const uint32_t* sk) {
  uint32_t t = sk[0] ^ a;
  b ^= kSp[7][t & 0x3F] ^ kSp[5][(t >> 8) & 0x3F] ^ kSp[3][(t >> 16) & 0x3F] ^ kSp[1][(t >> 24) & 0x3F];
  t = sk[1] ^ Rotr(a, 4);
  b ^= kSp[6][t & 0x3F] ^ kSp[4][(t >> 8) & 0x3F] ^ kSp[2][(t >> 16) & 0x3F] ^ kSp[0][(t >> 24) & 0x3F];
}

// Both input words are read before anything is written, so in and out may be the same block.
inline void DesCryptBlock(const Schedule& sk, const uint8_t* in, uint8_t* out) {
  uint32_t x = LoadBigEndian32(in), y = LoadBigEndian32(in + 4);
  InitialPermutation(x, y);
  // Each pass does two rounds with the roles of x and y exchanged, which replaces the swap of
  // halves after every round. Eight passes use all 32 words.
  for (size_t i = 0; i < 32; i += 4) {
    DesRound(y, x, &sk[i]);
    DesRound(x, y, &sk[i + 2]);
  }
  // The halves go in swapped, y first, since DES outputs the right half of the last round before
  // the left one.
  FinalPermutation(y, x);
  StoreBigEndian32(y, out);
  StoreBigEndian32(x, out + 4);
}

// ---- MD5 compression and HMAC64 -----------------------------------------------------------

const std::array<uint32_t, 64>& Md5Constants() {
  // Computed on first use because std::sin cannot be relied on in a constant expression.
  // Initialising a local static is thread-safe, so concurrent first calls are fine. Entry 0 is
  // floor(|sin 1| * 2^32) = 0xD76AA478.
  static const std::array<uint32_t, 64> k = [] {
    std::array<uint32_t, 64> v{};
    for (size_t i = 0; i < 64; ++i)
      v[i] =
          static_cast<uint32_t>(std::floor(std::fabs(std::sin(static_cast<double>(i + 1))) * 4294967296.0));
    return v;
  }();
  return k;
}

constexpr int kMd5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kMd5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};

// Runs the 64 steps over one block and returns the working state without adding the initial
// values, unlike full MD5. HmacMd5Words adds them itself; HmacWords uses the raw state, so moving
// the addition in here would change its results.
std::array<uint32_t, 4> Md5Compress(const uint32_t w[16]) {
  const auto& k = Md5Constants();
  uint32_t a = kMd5Init[0], b = kMd5Init[1], c = kMd5Init[2], d = kMd5Init[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      // The word order differs in each group of 16 steps: step 16 starts at word 1, step 32 at
      // word 5 and step 48 at word 0.
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The old d is saved because it becomes the new a, after d, c and b have shifted along. The
    // new b must be computed while a still has its old value.
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + k[static_cast<size_t>(i)] + w[g], kMd5Shifts[i]);
    a = t;
  }
  return {a, b, c, d};
}

// Needs at least i + 4 bytes: span indexing does not check, so callers test sizes first. The casts
// keep a high byte shifted by 24 from landing in the sign bit of an int.
uint32_t LoadLittleEndian32(std::span<const uint8_t> b, size_t i) {
  return static_cast<uint32_t>(b[i]) | static_cast<uint32_t>(b[i + 1]) << 8 |
         static_cast<uint32_t>(b[i + 2]) << 16 | static_cast<uint32_t>(b[i + 3]) << 24;
}

// An 8-byte operand as two little-endian words: lo holds bytes 0 to 3 and hi bytes 4 to 7.
struct Words {
  uint32_t lo, hi;
};

// Checks both operands but returns only x. The rules differ: x must be exactly 8 bytes, while y
// may be longer, in which case callers use its first 8 bytes. The exception types differ as well.
Words ReadOperand(std::span<const uint8_t> x, std::span<const uint8_t> y, const char* xError) {
  if (x.size() != 8) throw std::invalid_argument(xError);
  if (y.size() < 8) throw std::out_of_range("second operand shorter than 8 bytes");
  return {LoadLittleEndian32(x, 0), LoadLittleEndian32(x, 4)};
}

// Little-endian, w0 first: 0x04030201 and 0x08070605 give the bytes 1 to 8 in order.
Bytes PackWords(uint32_t w0, uint32_t w1) {
  Bytes out(8);
  for (int i = 0; i < 4; ++i) {
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(w0 >> (8 * i));
    out[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(w1 >> (8 * i));
  }
  return out;
}

// Fills the block with four copies of the operands, each with its high word first, then folds the
// four state words into two. There is no padding and no final addition, so the result is not an
// MD5 digest of any kind; the word order and the pairing in the fold both determine the output.
Bytes HmacWords(Words x, Words y) {
  uint32_t w[16];
  for (int i = 0; i < 16; i += 4) {
    w[i] = x.hi;
    w[i + 1] = x.lo;
    w[i + 2] = y.hi;
    w[i + 3] = y.lo;
  }
  const auto r = Md5Compress(w);
  return PackWords(r[2] ^ r[3], r[0] ^ r[1]);
}

// Three copies of the 16 operand bytes, low words first, make a 48-byte message. Together with the
// padding below and the final addition, r is the ordinary MD5 digest of that message before it is
// folded.
Bytes HmacMd5Words(Words x, Words y) {
  uint32_t w[16];
  for (int i = 0; i < 12; i += 4) {
    w[i] = x.lo;
    w[i + 1] = x.hi;
    w[i + 2] = y.lo;
    w[i + 3] = y.hi;
  }
  // MD5 padding in little-endian words: the byte 0x80 right after the message, then the length in
  // bits, 48 * 8 = 384, in the last two words.
  w[12] = 0x80;
  w[13] = 0;
  w[14] = 384;
  w[15] = 0;
  auto r = Md5Compress(w);
  for (int i = 0; i < 4; ++i) r[static_cast<size_t>(i)] += kMd5Init[i];
  // Folds words 0 with 2 and 1 with 3, a different pairing from HmacWords.
  return PackWords(r[0] ^ r[2], r[1] ^ r[3]);
}

// ---- Diffie-Hellman ------------------------------------------------------------------------

uint64_t MulModP(uint64_t a, uint64_t b) {
  // The product of two 64-bit values can need 128 bits, so it is widened before the
  // multiplication; the remainder fits in 64 bits again.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % Crypt::P);
}

uint64_t SquareAndMultiply(uint64_t a, uint64_t b) {
  // Square-and-multiply from the top bit down; a base equal to P is returned unreduced for an
  // exponent of 1, like the recursive definition the server uses.
  if (b == 1) return a;
  // Requires b to be nonzero, otherwise the search for the top bit finds nothing to stop at.
  // DHExchange and DHSecret refuse a zero exponent beforehand.
  int top = 63;
  while (!((b >> top) & 1)) --top;
  uint64_t t = a;
  // The top bit is already covered by t = a. For b = 13 (1101) t goes from a to a^3, then a^6,
  // then a^13.
  for (int bit = top - 1; bit >= 0; --bit) {
    t = MulModP(t, t);
    if ((b >> bit) & 1) t = MulModP(t, a);
  }
  return t;
}

uint64_t PowModP(uint64_t a, uint64_t b) {
  // Only a base above P is reduced; one equal to P goes through as it is, which shows in the
  // result for exponent 1.
  if (a > Crypt::P) a %= Crypt::P;
  return SquareAndMultiply(a, b);
}

uint64_t LoadLittleEndian64(std::span<const uint8_t> b) {
  return LoadLittleEndian32(b, 0) | static_cast<uint64_t>(LoadLittleEndian32(b, 4)) << 32;
}

Bytes PackLittleEndian64(uint64_t v) {
  Bytes out(8);
  for (size_t i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}

// ---- libcrypto wrappers --------------------------------------------------------------------

Bytes Digest(const EVP_MD* md, std::span<const uint8_t> data) {
  // Sized from the digest itself, 16 bytes for MD5 and 20 for SHA-1, so the length that libcrypto
  // reports needs no further use.
  Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &size, md, nullptr) != 1)
    throw std::runtime_error("digest failed");
  return out;
}

Bytes Hmac(const EVP_MD* md, std::span<const uint8_t> key, std::span<const uint8_t> data) {
  Bytes out(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int size = 0;
  // HMAC signals failure with a null pointer, whereas EVP_Digest above returns a status of 1 on
  // success.
  if (!HMAC(md, key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(), &size))
    throw std::runtime_error("hmac failed");
  return out;
}

// Leaves out "=", so padding in the middle of a text fails the check in Base64Decode.
bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("Invalid hex text");
}

}  // namespace

// Milliseconds since the epoch, rounded to the nearest rather than cut off. They come from the
// system clock, so the value can step backwards when that clock is adjusted.
int64_t Crypt::GetTimeStamp() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(since).count();
  return static_cast<int64_t>(std::nearbyint(ms));
}

Bytes Crypt::RandomKey() {
  Bytes key(8);
  // RAND_bytes reports success only with 1; on any other result the buffer must not be used as a
  // key.
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    throw std::runtime_error("the secure random source failed");
  uint8_t x = 0;
  for (uint8_t b : key) x ^= b;
  if (x == 0) key[0] |= 1;
  return key;
}

Bytes Crypt::DesEncode(std::span<const uint8_t> key, std::span<const uint8_t> text) {
  const Schedule sk = DesKeySchedule(key);
  // Clearing the low three bits rounds down to whole blocks. 13 bytes give full = 8 and an output
  // of 16; a text of exactly 8 bytes also gives 16, because a padding block is always added.
  const size_t full = text.size() & ~size_t{7};
  Bytes out(full + 8);
  for (size_t i = 0; i < full; i += 8) DesCryptBlock(sk, text.data() + i, out.data() + i);
  uint8_t tail[8] = {};
  const size_t rest = text.size() - full;
  for (size_t i = 0; i < rest; ++i) tail[i] = text[full + i];
  // The marker follows the last text byte and the rest of the block stays zero. With rest at most
  // 7 it always fits, and DesDecode finds the end of the text by it.
  tail[rest] = 0x80;
  DesCryptBlock(sk, tail, out.data() + full);
  return out;
}

// Returns the length of the text without padding; output must have room for the padded size. The
// blocks are written before the padding is examined, so output has already been overwritten when
// the last check throws.
int32_t Crypt::DesDecode(std::span<const uint8_t> key, std::span<const uint8_t> text,
                         std::span<uint8_t> output) {
  const Schedule sk = Reversed(DesKeySchedule(key));
  if (text.empty() || text.size() % 8 != 0)
    throw std::invalid_argument(fmt::format("Invalid des crypt text length {0}", text.size()));
  if (output.size() < text.size())
    throw std::invalid_argument(
        fmt::format("output of {0} bytes is shorter than the text of {1}", output.size(), text.size()));
  for (size_t i = 0; i < text.size(); i += 8) DesCryptBlock(sk, text.data() + i, output.data() + i);
  // Walks back through the last block only: zeros are skipped, and the first other byte has to be
  // 0x80. A block 41 42 80 00 00 00 00 00 stops at index 2, which is the text length. Text that
  // itself ends in zeros or 0x80 survives, since the marker comes after it.
  for (size_t i = text.size(); i-- > text.size() - 8;) {
    if (output[i] == 0) continue;
    if (output[i] != 0x80) break;
    return static_cast<int32_t>(i);
  }
  throw std::invalid_argument("Invalid des crypt text");
}

Bytes Crypt::DesDecode(std::span<const uint8_t> key, std::span<const uint8_t> text) {
  // Decrypts into a buffer of the full padded size, then shrinks it to the length returned by the
  // other overload.
  Bytes scratch(text.size());
  scratch.resize(static_cast<size_t>(DesDecode(key, text, scratch)));
  return scratch;
}

// Two running 32-bit hashes over the same bytes, both relying on unsigned wraparound. The single
// byte 97 gives a = 5381 * 33 + 97 = 177670; an empty key gives the two starting values.
Bytes Crypt::HashKey(std::span<const uint8_t> key) {
  uint32_t a = 5381, b = 1315423911;
  for (uint8_t c : key) {
    a = a * 33 + c;
    b ^= (b << 5) + c + (b >> 2);
  }
  return PackWords(a, b);
}

std::string Crypt::HexEncode(std::span<const uint8_t> text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Affects capacity only; the result is always two characters per byte, high digit first, so 0x5A
  // becomes "5a".
  out.reserve(std::max<size_t>(SMALL_CHUNK, text.size() * 2));
  for (uint8_t b : text) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

Bytes Crypt::HexDecode(std::string_view text) {
  // Only whole pairs are read, so the last character of a text of odd length is neither decoded
  // nor checked.
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  return out;
}

// The first 8 bytes of inputY count and the rest is ignored. HMAC64_MD5 takes its operands by the
// same rules but gives different output.
Bytes Crypt::HMAC64(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY) {
  const Words x = ReadOperand(inputX, inputY, "Invalid uint64 x");
  return HmacWords(x, {LoadLittleEndian32(inputY, 0), LoadLittleEndian32(inputY, 4)});
}

Bytes Crypt::HMAC64_MD5(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY) {
  const Words x = ReadOperand(inputX, inputY, "Invalid uint64 x");
  return HmacMd5Words(x, {LoadLittleEndian32(inputY, 0), LoadLittleEndian32(inputY, 4)});
}

Bytes Crypt::HMAC_HASH(std::span<const uint8_t> x, std::span<const uint8_t> text) {
  if (x.size() != 8) throw std::invalid_argument("Invalid uint64 key");
  const Bytes h = HashKey(text);
  // The hashed text takes the place of the first operand and the key that of the second. HmacWords
  // is not symmetric, so exchanging them changes the result.
  return HmacWords({LoadLittleEndian32(h, 0), LoadLittleEndian32(h, 4)},
                   {LoadLittleEndian32(x, 0), LoadLittleEndian32(x, 4)});
}

Bytes Crypt::MD5(std::span<const uint8_t> data) {
  return Digest(EVP_md5(), data);
}

Bytes Crypt::MD5(std::span<const uint8_t> data, int32_t offset, int32_t count) {
  // The signs are tested before the casts, which would make a negative number huge, and the sum is
  // formed in size_t so that two large int32 values cannot overflow.
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > data.size())
    throw std::invalid_argument(
        fmt::format("range {0}+{1} outside data of {2} bytes", offset, count, data.size()));
  return Digest(EVP_md5(), data.subspan(static_cast<size_t>(offset), static_cast<size_t>(count)));
}

Bytes Crypt::SHA1(std::span<const uint8_t> data) {
  return Digest(EVP_sha1(), data);
}

Bytes Crypt::HMAC_MD5(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  return Hmac(EVP_md5(), key, data);
}

Bytes Crypt::HMAC_SHA1(std::span<const uint8_t> key, std::span<const uint8_t> data) {
  return Hmac(EVP_sha1(), key, data);
}

std::string Crypt::Base64Encode(std::span<const uint8_t> data) {
  // Four characters for each started group of three bytes: 4 bytes need 8 characters.
  // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Crypt::Base64Decode(std::string_view s) {
  std::string text;
  text.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text.push_back(c);
  // libcrypto's block decoder reads "=" as a zero digit anywhere, so the form is checked here.
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // Runs after blanks and line breaks are removed, so wrapped text is accepted. At most two
  // trailing "=" count as padding; a third is then tested as a digit and fails.
  bool valid = text.size() % 4 == 0;
  for (size_t i = 0; valid && i < text.size() - padding; ++i) valid = IsBase64Char(text[i]);
  if (!valid) throw std::invalid_argument("Invalid Base64 text");
  Bytes out(text.size() / 4 * 3);
  const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) throw std::invalid_argument("Invalid Base64 text");
  // The decoder counts padding as decoded zero bytes, so they are taken off here: "TWE=" gives n =
  // 3 and one padding character, leaving the two bytes of "Ma".
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

// Computes G to the power x modulo P, with x and the result as 8 little-endian bytes. Zero is
// refused because PowModP needs a nonzero exponent.
Bytes Crypt::DHExchange(std::span<const uint8_t> x) {
  if (x.size() != 8) throw std::invalid_argument("Invalid dh uint64 key");
  const uint64_t value = LoadLittleEndian64(x);
  if (value == 0) throw std::invalid_argument("Can't be 0");
  return PackLittleEndian64(PowModP(G, value));
}

Bytes Crypt::DHSecret(std::span<const uint8_t> inputX, std::span<const uint8_t> inputY) {
  // Called for its size checks alone; the words it returns are not needed, as the operands are
  // read as 64-bit values below.
  ReadOperand(inputX, inputY, "Invalid uint64 x");
  const uint64_t x = LoadLittleEndian64(inputX), y = LoadLittleEndian64(inputY.first(8));
  if (x == 0 || y == 0) throw std::invalid_argument("Can't be 0");
  // inputX is the base and inputY the exponent, so the argument order matters: the other side's
  // public value comes first and one's own secret second.
  return PackLittleEndian64(PowModP(x, y));
}

}  // namespace Net
