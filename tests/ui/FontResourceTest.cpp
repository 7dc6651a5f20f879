// What passes as a font resource: text naming families passes; font files and other binary
// data, broken UTF-8 and lines too long for a family name are refused without quoting them.

#include <gtest/gtest.h>

#include "ui/FontResource.h"

namespace ui {
namespace {

TEST(FontResourceTest, TextOfFamilyNamesPasses) {
  for (std::string_view text :
       {"", "DejaVu Sans\n", "# the preferred first\r\nWenQuanYi Micro Hei\r\n\tDejaVu Sans",
        "思源黑体\nNoto Sans CJK SC"})
    EXPECT_EQ(FontResource::Problem(text), std::nullopt) << text;
}

TEST(FontResourceTest, BinaryAndMalformedDataIsRefusedWithoutQuotingIt) {
  const std::string trueType("\x00\x01\x00\x00\x00\x12\x01\x00\x00\x04secretGlyphData", 26);
  struct Case {
    std::string data;
    std::string reason;
  };
  const Case cases[] = {
      {trueType,
       "it is a binary file (26 bytes; a font file such as a .ttf or .otf is one), not a text file"},
      {"OTTO\x01\x02", "binary file (6 bytes"},
      {"DejaVu \xff Sans", "binary file"},  // not UTF-8
      {"DejaVu \xe4\xb8", "binary file"},   // a sequence cut short
      {"Deja\x7fVu", "binary file"},        // DEL
      {"DejaVu Sans\n" + std::string(201, 'x'), "line 2 is 201 bytes long, too long for a font family name"},
  };
  for (const auto& c : cases) {
    auto problem = FontResource::Problem(c.data);
    ASSERT_TRUE(problem) << c.reason;
    EXPECT_NE(problem->find(c.reason), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("secret"), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("xxxx"), std::string::npos) << *problem;
  }
}

}  // namespace
}  // namespace ui
