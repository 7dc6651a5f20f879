/*
 * Decodes both images, counts the pixels in which red, green or blue differs by more than the
 * tolerance, and fails when their share of the region is too large.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/Texture2D.h"

namespace testsupport {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void ExpectLooksLike(const std::filesystem::path& captured, const std::filesystem::path& golden,
                     ImageTolerance tolerance, ImageRegion region) {
  // Any value of the variable triggers the copy, and the comparison then runs against the new
  // golden file.
  if (std::getenv("VELMORA_UPDATE_GOLDENS"))
    std::filesystem::copy_file(captured, golden, std::filesystem::copy_options::overwrite_existing);
  auto a = engine::Texture2D::Decode("captured", ReadFile(captured));
  auto b = engine::Texture2D::Decode("golden", ReadFile(golden));
  // ASSERT leaves only this function; the calling test goes on.
  ASSERT_TRUE(a && b) << captured << " or " << golden << " is not a PNG";
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  if (region.width == 0) region = {0, 0, a->Width(), a->Height()};
  size_t off = 0;
  for (int y = region.y; y < region.y + region.height; ++y)
    for (int x = region.x; x < region.x + region.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a->Width() + x) * 4;
      // Alpha is not compared, and the break counts a pixel once however many channels differ.
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a->Pixels()[i + c]) - int(b->Pixels()[i + c])) > tolerance.levels) {
          ++off;
          break;
        }
    }
  // With the default tolerance a 100 by 100 region may have 50 differing pixels.
  const double compared = static_cast<double>(region.width) * region.height;
  EXPECT_LE(static_cast<double>(off), compared * tolerance.pixelsOff)
      << golden.filename() << ": " << off << " pixels differ";
}

}  // namespace testsupport
