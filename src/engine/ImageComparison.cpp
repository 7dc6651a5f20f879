/*
 * Decodes two PNGs, counts the pixels that differ by more than the tolerance and decides whether
 * their share is small enough. Images that cannot be decoded or differ in size return early with
 * `error` set and `matches` false. The difference picture is encoded only for a mismatch.
 */
#include "engine/ImageComparison.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "engine/Texture2D.h"

namespace engine {

ImageComparison CompareImages(const std::string& capturedPng, const std::string& expectedPng,
                              ImageTolerance tolerance, ImageRegion region) {
  ImageComparison result;
  std::shared_ptr<Texture2D> a, b;
  try {
    a = Texture2D::Decode("captured", capturedPng);
    b = Texture2D::Decode("expected", expectedPng);
  } catch (const std::runtime_error&) {
    // `a` is still null only if the first decoding threw.
    result.error = std::string(!a ? "the capture" : "the expected image") + " is not a PNG";
    return result;
  }
  if (a->Width() != b->Width() || a->Height() != b->Height()) {
    result.error = "the capture is " + std::to_string(a->Width()) + "x" + std::to_string(a->Height()) +
                   ", the expected image " + std::to_string(b->Width()) + "x" + std::to_string(b->Height());
    return result;
  }
  // Width alone decides. Another region is not clipped, so it must lie inside the image.
  if (region.width == 0) region = {0, 0, a->Width(), a->Height()};
  Texture2D difference("difference", b->Width(), b->Height());
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const Color c = b->GetPixel(x, y);
      // Half the average: white becomes 0.5.
      const float grey = (c.r + c.g + c.b) / 6;
      difference.SetPixel(x, y, {grey, grey, grey, 1});
    }
  for (int y = region.y; y < region.y + region.height; ++y)
    for (int x = region.x; x < region.x + region.width; ++x) {
      const size_t i = (static_cast<size_t>(y) * a->Width() + x) * 4;
      // Alpha is not compared, and the break counts a pixel once.
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a->Pixels()[i + c]) - int(b->Pixels()[i + c])) > tolerance.levels) {
          ++result.pixelsOff;
          difference.SetPixel(x, y, {1, 0, 0, 1});
          break;
        }
    }
  result.pixelsCompared = static_cast<size_t>(region.width) * static_cast<size_t>(region.height);
  // With a share of 1/200, 20000 pixels may hold 100 that are off.
  result.matches = static_cast<double>(result.pixelsOff) <=
                   static_cast<double>(result.pixelsCompared) * tolerance.pixelsOff;
  if (!result.matches) result.differencePng = difference.EncodeToPNG();
  return result;
}

}  // namespace engine
