#pragma once
// Small PNG images for the packer tests (a private copy of stb_image_write; include in one
// source only).

#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace packtest {

// A width x height image of one colour.
inline std::string Png(int width, int height, uint8_t red = 255) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {red, 0, 0, 255});
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

}  // namespace packtest
