// PNG and JPEG encoding for the tests, with a private copy of stb_image_write.

#include "support/TestImages.h"

#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace testsupport {
namespace {

// Asks the pixel function for each colour, row by row from y = 0, and packs the results as 8-bit
// RGBA. Png and Jpeg hand that buffer to stb_image_write, which delivers the encoded bytes through
// Append into the returned string.
std::vector<uint8_t> Pixels(int width, int height, const PixelFn& pixel) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      engine::Color c = pixel(x, y);
      for (float v : {c.r, c.g, c.b, c.a}) rgba.push_back(static_cast<uint8_t>(v * 255 + 0.5f));
    }
  return rgba;
}

// The encoder may deliver its output in several pieces, so each is added to the end.
void Append(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

std::string Png(int width, int height, const PixelFn& pixel) {
  std::string out;
  auto rgba = Pixels(width, height, pixel);
  // The last argument is the length of a row in bytes.
  stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

std::string Jpeg(int width, int height, const PixelFn& pixel) {
  std::string out;
  auto rgba = Pixels(width, height, pixel);
  // 95 is the JPEG quality; JPEG keeps no alpha.
  stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), 95);
  return out;
}

}  // namespace testsupport
