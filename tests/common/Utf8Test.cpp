// Decoding of outside UTF-8: one U+FFFD per maximal ill-formed subpart.

#include "common/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, ReplacesIllFormedSequences) {
  const std::string r = "\uFFFD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"héllo 列车 😀", "héllo 列车 😀"},
      {"\x80", r},         // lone continuation byte
      {"a\xC3", "a" + r},  // cut two-byte sequence
      {"\xE2\x82", r},     // cut three-byte sequence: one replacement
      {"\xE2\x82x", r + "x"},
      {"\xC0\xAF", r + r},                  // overlong: both bytes are bad
      {"\xE0\x80\x80", r + r + r},          // overlong three-byte form
      {"\xED\xA0\x80", r + r + r},          // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"\xF0\x9F\x98", r},                  // cut four-byte sequence
      {"\xFF\xFE", r + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(testing::PrintToString(in));
    EXPECT_EQ(utf8::Decode(in), out);
  }
}

}  // namespace
