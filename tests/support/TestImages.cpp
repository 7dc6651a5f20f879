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

uint32_t Crc32(const char* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint8_t>(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBigEndian(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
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

std::string PngClaimingSize(uint32_t width, uint32_t height) {
  std::string png = Png(1, 1, [](int, int) { return engine::Color{0, 0, 0, 0}; });
  // Signature (8 bytes), then the IHDR chunk: length (4), type (4), width and height, ...,
  // and the checksum of type and data 25 bytes after the chunk's type.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  PutBigEndian(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

std::string PngInflatingTo(size_t inflated) {
  const std::string png = Png(1, 1, [](int, int) { return engine::Color{0, 0, 0, 0}; });
  // After the signature (8 bytes) and the header chunk (25), the data chunk: length (4), type
  // (4), data, checksum (4); the end chunk follows.
  const size_t length = static_cast<uint8_t>(png[33]) << 24 | static_cast<uint8_t>(png[34]) << 16 |
                        static_cast<uint8_t>(png[35]) << 8 | static_cast<uint8_t>(png[36]);
  std::vector<unsigned char> zeros(inflated);
  int compressedSize = 0;
  unsigned char* compressed =
      stbi_zlib_compress(zeros.data(), static_cast<int>(inflated), &compressedSize, 8);
  const std::string chunk =
      "IDAT" + std::string(reinterpret_cast<char*>(compressed), static_cast<size_t>(compressedSize));
  STBIW_FREE(compressed);
  std::string out = png.substr(0, 33) + std::string(4, '\0') + chunk + std::string(4, '\0');
  PutBigEndian(out, 33, static_cast<uint32_t>(compressedSize));
  PutBigEndian(out, out.size() - 4, Crc32(chunk.data(), chunk.size()));
  return out + png.substr(33 + 12 + length);
}

}  // namespace testsupport
