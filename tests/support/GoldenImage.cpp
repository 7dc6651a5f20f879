/*
 * Reads a captured image and its golden file whole, has the engine compare the bytes, and reports
 * an error or a mismatch as a test failure.
 */
#include "support/GoldenImage.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void ExpectLooksLike(const std::filesystem::path& captured, const std::filesystem::path& golden,
                     ImageTolerance tolerance, ImageRegion region) {
  // Any value counts, even an empty one. The comparison still follows, now with the same bytes on
  // both sides.
  if (std::getenv("VELMORA_UPDATE_GOLDENS"))
    std::filesystem::copy_file(captured, golden, std::filesystem::copy_options::overwrite_existing);
  const auto result = engine::CompareImages(ReadFile(captured), ReadFile(golden), tolerance, region);
  ASSERT_TRUE(result.error.empty()) << captured << " against " << golden << ": " << result.error;
  EXPECT_TRUE(result.matches) << golden.filename() << ": " << result.pixelsOff << " pixels differ";
}

}  // namespace testsupport
