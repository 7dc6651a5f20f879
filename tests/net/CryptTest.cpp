// Net::Crypt: known answers of a real login server's crypt module, the recorded exchange,
// DES against libcrypto's DES, round trips and every error text.

#define OPENSSL_SUPPRESS_DEPRECATED  // single DES is only reachable through the old interface
#include "net/Crypt.h"

#include <gtest/gtest.h>
#include <openssl/des.h>

#include <chrono>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace {

using Net::Crypt;
using Bytes = Crypt::Bytes;

Bytes Hex(std::string_view hex) {
  return Crypt::HexDecode(hex);
}
Bytes Text(std::string_view text) {
  return {text.begin(), text.end()};
}
std::string AsText(const Bytes& b) {
  return {b.begin(), b.end()};
}

// Both keys are decoded during static initialisation, before main runs, so an exception from
// HexDecode here would end the program before a single test starts.
const Bytes kA = Hex("0102030405060708");
const Bytes kB = Hex("1112131415161718");

// Each row is a lambda, so the call runs inside the loop and its failure message can name the row.
// Numbers are little endian: 01 00 00 00 00 00 00 00 is 1, and DHExchange gives 5 for it. The two
// DHSecret rows must agree, since each side combines its own key with the other's public value.
// The 12345678 row ends in the same eight bytes as the empty text, because a full block is
// followed by a separate padding block.
TEST(CryptTest, KnownAnswers) {
  struct Case {
    const char* what;
    std::function<Bytes()> run;
    const char* hex;
  };
  const Case cases[] = {
      {"HashKey(abc)", [] { return Crypt::HashKey(Text("abc")); }, "8b5c880ba1179b1a"},
      {"HashKey()", [] { return Crypt::HashKey(Bytes{}); }, "05150000a7c6674e"},
      {"DHExchange(1)", [] { return Crypt::DHExchange(Hex("0100000000000000")); }, "0500000000000000"},
      {"DHExchange(a)", [] { return Crypt::DHExchange(kA); }, "984e1418283235ed"},
      {"DHExchange(b)", [] { return Crypt::DHExchange(kB); }, "09d6bbb70ed9cc3a"},
      {"DHSecret(A, b)", [] { return Crypt::DHSecret(Crypt::DHExchange(kA), kB); }, "984abe87410f3a7c"},
      {"DHSecret(B, a)", [] { return Crypt::DHSecret(Crypt::DHExchange(kB), kA); }, "984abe87410f3a7c"},
      {"HMAC64(a, b)", [] { return Crypt::HMAC64(kA, kB); }, "d57d01ec003f67fc"},
      {"HMAC64_MD5(a, b)", [] { return Crypt::HMAC64_MD5(kA, kB); }, "96a426cb1ef9f754"},
      {"HMAC_HASH(a, abc)", [] { return Crypt::HMAC_HASH(kA, Text("abc")); }, "2c7731dc2c416f05"},
      {"DesEncode(a, )", [] { return Crypt::DesEncode(kA, Bytes{}); }, "384c312b2a807fe6"},
      {"DesEncode(a, 12345678)", [] { return Crypt::DesEncode(kA, Text("12345678")); },
       "b86d92ebeeec07f0384c312b2a807fe6"},
      {"MD5(abc)", [] { return Crypt::MD5(Text("abc")); }, "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5 range", [] { return Crypt::MD5(Text("xxabcxx"), 2, 3); }, "900150983cd24fb0d6963f7d28e17f72"},
      {"SHA1(abc)", [] { return Crypt::SHA1(Text("abc")); }, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"HMAC_MD5", [] { return Crypt::HMAC_MD5(Text("Jefe"), Text("what do ya want for nothing?")); },
       "750c783e6ab0b503eaa86e310a5db738"},
      {"HMAC_SHA1", [] { return Crypt::HMAC_SHA1(Text("Jefe"), Text("what do ya want for nothing?")); },
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
  };
  // Comparing hex text keeps a mismatch readable in the test output. The expected strings are
  // lower case because HexEncode writes lower case.
  for (const auto& c : cases) EXPECT_EQ(Crypt::HexEncode(c.run()), c.hex) << c.what;
}

TEST(CryptTest, DesWorkedExample) {
  // The text is already one whole block, so DesEncode appends a block of padding and returns 16
  // bytes. The worked example covers just the first eight, and the size assertion must come first
  // to keep that iterator range valid.
  const Bytes out = Crypt::DesEncode(Hex("133457799bbcdff1"), Hex("0123456789abcdef"));
  ASSERT_EQ(out.size(), 16u);
  EXPECT_EQ(Crypt::HexEncode(Bytes(out.begin(), out.begin() + 8)), "85e813540f0ab405");
}

// The steps follow the login protocol and feed each other: the challenge and the client key come
// first, the server's public value then yields the secret, and that secret keys both the proof and
// the token. A wrong secret therefore makes the later checks fail too.
TEST(CryptTest, RecordedExchangeIsReproduced) {
  const Bytes challenge = Crypt::Base64Decode("jMTAigGiexU=");
  EXPECT_EQ(Crypt::HexEncode(challenge), "8cc4c08a01a27b15");
  const Bytes clientKey = Hex("165cb4b441d41760");
  EXPECT_EQ(Crypt::Base64Encode(Crypt::DHExchange(clientKey)), "M6t9hcrt3ww=");
  const Bytes server = Crypt::Base64Decode("XUpiWngYdrE=");
  EXPECT_EQ(Crypt::HexEncode(server), "5d4a625a781876b1");
  const Bytes secret = Crypt::DHSecret(server, clientKey);
  EXPECT_EQ(Crypt::HexEncode(secret), "d3d614d4feded50e");
  // The challenge is the first operand and the secret the second. A client that swaps them sends a
  // different proof.
  EXPECT_EQ(Crypt::Base64Encode(Crypt::HMAC64(challenge, secret)), "qiAjgp/nnF4=");
  const std::string token = "MQ==$YQ==$dmFuZHJlbA==$Mw==$MQ==$dGNw$dGVzdA==";
  const std::string line = "/+msFudOFVr6aXQyG6CtrRX9kNjRyJhKiGISUeTvAw/gHGSXKFiS85m7QQHFxc5e";
  // The token has 46 characters, so padding brings it to (46 + 8) / 8 * 8 = 48 bytes. That is
  // exactly 64 Base64 characters, which is why the line has no trailing equals signs.
  EXPECT_EQ(Crypt::Base64Encode(Crypt::DesEncode(secret, Text(token))), line);
  EXPECT_EQ(AsText(Crypt::DesDecode(secret, Crypt::Base64Decode(line))), token);
  // The fourth field of the server's answer is the shared secret in hex, the same value that was
  // derived above.
  EXPECT_EQ(AsText(Crypt::Base64Decode("MTI3LjAuMC4xJDcwMDEkMSRkMzc2M2U1NDc2NjgwMjFlJDQyJDg=")),
            "127.0.0.1$7001$1$d3d614d4feded50e$42$8");
}

TEST(CryptTest, DesMatchesLibcryptoSingleDes) {
  // The fixed seed gives the same keys and texts on each run, so a reported failure can be
  // repeated.
  std::mt19937_64 random(12345);
  for (int round = 0; round < 200; ++round) {
    // Texts are 1 to 5 whole blocks, 8 to 40 bytes, so that libcrypto's block function can be
    // applied to them without padding.
    Bytes key(8), text(8 * (1 + round % 5));
    for (auto& b : key) b = static_cast<uint8_t>(random());
    for (auto& b : text) b = static_cast<uint8_t>(random());
    DES_cblock block;
    std::copy(key.begin(), key.end(), block);
    DES_key_schedule schedule;
    // Random bytes rarely carry the odd parity DES keys are meant to have. The checked variant
    // would refuse such keys, while the unchecked one ignores the parity bits.
    DES_set_key_unchecked(&block, &schedule);
    const Bytes ours = Crypt::DesEncode(key, text);
    ASSERT_EQ(ours.size(), text.size() + 8);
    // Each block is encrypted on its own, with no chaining, so block i of our output must equal
    // libcrypto's result for block i alone. The extra padding block at the end is left out of this
    // loop.
    for (size_t i = 0; i < text.size(); i += 8) {
      DES_cblock in, out;
      std::copy(text.begin() + static_cast<long>(i), text.begin() + static_cast<long>(i) + 8, in);
      DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
      ASSERT_EQ(Bytes(out, out + 8),
                Bytes(ours.begin() + static_cast<long>(i), ours.begin() + static_cast<long>(i) + 8))
          << "key " << Crypt::HexEncode(key) << " block " << i / 8;
    }
    // Decrypting what libcrypto encrypted (with this padding) gives the text back.
    Bytes padded = text;
    // The padding is one 0x80 byte and then zeros up to the block boundary. The text is a multiple
    // of 8 here, so that is 0x80 and seven zeros: 40 bytes become 48.
    padded.push_back(0x80);
    padded.resize(padded.size() + 7, 0);
    Bytes theirs(padded.size());
    for (size_t i = 0; i < padded.size(); i += 8) {
      DES_cblock in, out;
      std::copy(padded.begin() + static_cast<long>(i), padded.begin() + static_cast<long>(i) + 8, in);
      DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
      std::copy(out, out + 8, theirs.begin() + static_cast<long>(i));
    }
    EXPECT_EQ(Crypt::DesDecode(key, theirs), text);
  }
}

// Lengths 0 to 17 cross two block boundaries. A text of 7 bytes gives 8 bytes of cipher, 8 gives
// 16, 15 gives 16 and 16 gives 24. The text starts with 0x80, so for n = 1 the padded block begins
// 80 80 00, and decoding must strip just the last 0x80.
TEST(CryptTest, DesRoundTripsEveryLengthUpTo17) {
  const Bytes key = Hex("a1b2c3d4e5f60718");
  for (size_t n = 0; n <= 17; ++n) {
    Bytes text(n);
    for (size_t i = 0; i < n; ++i)
      text[i] = static_cast<uint8_t>(i == 0 ? 0x80 : i * 37);  // padding-like bytes too
    const Bytes cipher = Crypt::DesEncode(key, text);
    EXPECT_EQ(cipher.size(), (n + 8) / 8 * 8) << n;
    EXPECT_EQ(Crypt::DesDecode(key, cipher), text) << n;
    // The overload that writes into a caller's buffer returns the text length. The buffer is
    // larger than the cipher text, and the bytes past n are not compared, so no promise is made
    // about them.
    Bytes output(cipher.size() + 3, 0xEE);
    EXPECT_EQ(Crypt::DesDecode(key, cipher, output), static_cast<int32_t>(n));
    EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<long>(n)), text);
  }
  EXPECT_EQ(Crypt::DesEncode(key, Bytes(7)).size(), 8u);
  EXPECT_EQ(Crypt::DesEncode(key, Bytes(8)).size(), 16u);
  // This text is the padding block of an empty text written out by hand. It fills a block, so it
  // gets padding of its own, and just its first eight bytes are compared.
  const Bytes block = Crypt::DesEncode(key, Hex("8000000000000000"));
  EXPECT_EQ(Crypt::DesEncode(key, Bytes{}), Bytes(block.begin(), block.begin() + 8))
      << "an empty text is the encryption of 80 00 00 00 00 00 00 00";
}

TEST(CryptTest, DhIsSymmetric) {
  std::mt19937_64 random(99);
  // Read little endian, the fixed keys are 2^64-1, 2^64-59, 2^64-60, 1 and 2^63, which exercise
  // the top of the range and the smallest key allowed. Zero is left out because DHExchange refuses
  // it.
  std::vector<Bytes> keys = {Hex("ffffffffffffffff"), Hex("c5ffffffffffffff"), Hex("c4ffffffffffffff"),
                             Hex("0100000000000000"), Hex("0000000000000080")};
  for (int i = 0; i < 40; ++i) keys.push_back(Crypt::RandomKey());
  // Neighbours in the list are paired, so 45 keys give 44 pairs, and the last fixed key is also
  // tried with the first random one. The bound is written as i + 1 to keep keys[i + 1] inside the
  // vector.
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Bytes& a = keys[i];
    const Bytes& b = keys[i + 1];
    EXPECT_EQ(Crypt::DHSecret(Crypt::DHExchange(a), b), Crypt::DHSecret(Crypt::DHExchange(b), a))
        << Crypt::HexEncode(a) << " " << Crypt::HexEncode(b);
  }
}

TEST(CryptTest, DigestsAreDefinedByMd5) {
  // HMAC64_MD5 folds the MD5 of x|y|x|y|x|y; HMAC_HASH is HMAC64 keyed by the text's hash.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20; ++i) {
    Bytes x(8), y(8);
    for (auto& b : x) b = static_cast<uint8_t>(random());
    for (auto& b : y) b = static_cast<uint8_t>(random());
    Bytes message;
    for (int r = 0; r < 3; ++r) {
      message.insert(message.end(), x.begin(), x.end());
      message.insert(message.end(), y.begin(), y.end());
    }
    const Bytes d = Crypt::MD5(message);
    Bytes folded(8);
    // The 16-byte digest is folded to 8 bytes by XORing its halves: byte 0 with byte 8, up to byte
    // 7 with byte 15.
    for (size_t j = 0; j < 8; ++j) folded[j] = d[j] ^ d[j + 8];
    EXPECT_EQ(Crypt::HMAC64_MD5(x, y), folded);
    // The order matters: the hash of the text is the first operand of HMAC64 and x is the second.
    EXPECT_EQ(Crypt::HMAC_HASH(x, Text("some text")), Crypt::HMAC64(Crypt::HashKey(Text("some text")), x));
    Bytes longer = y;
    longer.push_back(0x55);
    EXPECT_EQ(Crypt::HMAC64(x, longer), Crypt::HMAC64(x, y))
        << "a longer second operand is used by its first 8 bytes";
  }
}

TEST(CryptTest, TextEncodings) {
  struct Case {
    std::string bytes, base64;
  };
  // The lengths cover each remainder modulo 3: one byte left over ends in two equals signs, two
  // bytes in one, and three bytes in none.
  const Case cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Crypt::Base64Encode(Text(c.bytes)), c.base64);
    EXPECT_EQ(AsText(Crypt::Base64Decode(c.base64)), c.bytes);
  }
  EXPECT_EQ(AsText(Crypt::Base64Decode(" Zm9v\r\n\tYmFy\n")), "foobar") << "white space is skipped anywhere";
  // White space may even stand between the padding characters; it does not count towards the group
  // of four.
  EXPECT_EQ(AsText(Crypt::Base64Decode("Zg= =")), "f");
  EXPECT_EQ(Crypt::HexEncode(Hex("0aff")), "0aff");
  EXPECT_EQ(Crypt::HexEncode(Bytes{0x0A, 0xFF}), "0aff");
  EXPECT_EQ(Crypt::HexDecode("0aF"), Bytes{0x0A}) << "an odd last character is ignored";
  // Decoding takes either case, while encoding gives lower case, so a round trip does not keep
  // upper-case input.
  EXPECT_EQ(Crypt::HexDecode("ABcd"), (Bytes{0xAB, 0xCD}));
}

TEST(CryptTest, RandomKeysAreEightFreshBytes) {
  Bytes previous;
  for (int i = 0; i < 500; ++i) {
    const Bytes key = Crypt::RandomKey();
    ASSERT_EQ(key.size(), 8u);
    // Eight zero bytes XOR to zero with the low bit clear, so this check would also catch the zero
    // key that DHExchange refuses. A run in which no key XORs to zero never reaches the inner
    // expectation.
    uint8_t x = 0;
    for (uint8_t b : key) x ^= b;
    if (x == 0) {
      EXPECT_EQ(key[0] & 1, 1) << "a key that XORs to zero has its first byte's low bit set";
    }
    // For the first key the previous one is still empty, so the comparison holds trivially. After
    // that it catches a generator that repeats itself.
    EXPECT_NE(key, previous);
    previous = key;
  }
}

TEST(CryptTest, TimeStampIsMillisecondsSinceTheEpoch) {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // One second of slack covers the time between the two clock readings. A value in seconds or
  // microseconds would miss by far more.
  EXPECT_NEAR(static_cast<double>(Crypt::GetTimeStamp()), static_cast<double>(now), 1000.0);
}

TEST(CryptTest, ErrorTexts) {
  const Bytes key = Hex("0102030405060708");
  // Encrypting eight letters gives a text block and a padding block. Dropping the second leaves a
  // valid length whose plain text ends in 0x41, which is neither a zero nor the 0x80 marker.
  const Bytes badTail = [&] {
    const Bytes c = Crypt::DesEncode(key, Text("AAAAAAAA"));  // first block decrypts to ...41
    return Bytes(c.begin(), c.begin() + 8);
  }();
  // The first block of this cipher text decrypts to eight zeros. Used alone, it makes the search
  // for the 0x80 marker run through the whole block without finding it.
  const Bytes zeros = Crypt::DesEncode(key, Bytes(8));
  struct Case {
    const char* what;
    std::function<void()> run;
    const char* message;
  };
  // The exact wording is part of the contract, down to HMAC_HASH saying "key" where its siblings
  // say "x". Lambdas that use key, badTail or zeros capture them by reference, which works because
  // the table is run in the same scope.
  const Case cases[] = {
      {"DesEncode 7-byte key", [] { Crypt::DesEncode(Bytes(7), Bytes{}); },
       "Invalid key size 7, need 8 bytes"},
      {"DesDecode 9-byte key", [] { Crypt::DesDecode(Bytes(9), Bytes(8)); },
       "Invalid key size 9, need 8 bytes"},
      {"DesDecode 12 bytes", [&] { Crypt::DesDecode(key, Bytes(12)); }, "Invalid des crypt text length 12"},
      {"DesDecode empty", [&] { Crypt::DesDecode(key, Bytes{}); }, "Invalid des crypt text length 0"},
      {"DesDecode last byte 41", [&] { Crypt::DesDecode(key, badTail); }, "Invalid des crypt text"},
      {"DesDecode no 80", [&] { Crypt::DesDecode(key, Bytes(zeros.begin(), zeros.begin() + 8)); },
       "Invalid des crypt text"},
      {"HMAC64 x", [] { Crypt::HMAC64(Bytes(7), Bytes(8)); }, "Invalid uint64 x"},
      {"HMAC64_MD5 x", [] { Crypt::HMAC64_MD5(Bytes(9), Bytes(8)); }, "Invalid uint64 x"},
      {"DHSecret x", [] { Crypt::DHSecret(Bytes(7), Bytes(8)); }, "Invalid uint64 x"},
      {"HMAC_HASH key", [] { Crypt::HMAC_HASH(Bytes(7), Text("abc")); }, "Invalid uint64 key"},
      {"DHExchange 7 bytes", [] { Crypt::DHExchange(Bytes(7)); }, "Invalid dh uint64 key"},
      {"DHExchange 0", [] { Crypt::DHExchange(Bytes(8)); }, "Can't be 0"},
      {"DHSecret x 0", [&] { Crypt::DHSecret(Bytes(8), key); }, "Can't be 0"},
      {"DHSecret y 0", [&] { Crypt::DHSecret(key, Bytes(8)); }, "Can't be 0"},
      {"HexDecode", [] { Crypt::HexDecode("0g"); }, "Invalid hex text"},
      {"Base64Decode length", [] { Crypt::Base64Decode("abc"); }, "Invalid Base64 text"},
      {"Base64Decode character", [] { Crypt::Base64Decode("ab$d"); }, "Invalid Base64 text"},
      {"Base64Decode inner padding", [] { Crypt::Base64Decode("a=cd"); }, "Invalid Base64 text"},
      {"Base64Decode three padding", [] { Crypt::Base64Decode("a==="); }, "Invalid Base64 text"},
  };
  for (const auto& c : cases) {
    // Just std::invalid_argument is caught. Another exception type would leave the loop, fail the
    // test and skip the remaining rows.
    try {
      c.run();
      ADD_FAILURE() << c.what << " did not throw";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  // A second operand shorter than 8 bytes is an index error.
  EXPECT_THROW(Crypt::HMAC64(key, Bytes(7)), std::out_of_range);
  EXPECT_THROW(Crypt::HMAC64_MD5(key, Bytes(3)), std::out_of_range);
  EXPECT_THROW(Crypt::DHSecret(key, Bytes(7)), std::out_of_range);
  // Offset 2 plus length 2 is 4, one past the end of the three bytes.
  EXPECT_THROW(Crypt::MD5(Text("abc"), 2, 2), std::invalid_argument);
  // The text is 8 bytes and would fit, but its cipher text is 16 bytes long, and a buffer of 8 is
  // refused for it.
  Bytes small(8);
  EXPECT_THROW(Crypt::DesDecode(key, Crypt::DesEncode(key, Bytes(8)), small), std::invalid_argument);
}

}  // namespace
