#pragma once
// Small encoded images for tests: textures, atlases and bundles made from a colour per pixel.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Math.h"

namespace testsupport {

using PixelFn = std::function<engine::Color(int x, int y)>;

std::string Png(int width, int height, const PixelFn& pixel);
std::string Jpeg(int width, int height, const PixelFn& pixel);
// A PNG whose header claims width x height while its pixel data is that of a 1 x 1 image: a
// decoder that judges the size from the header refuses it at once, one that decodes fails
// only after allocating for the claimed size.
std::string PngClaimingSize(uint32_t width, uint32_t height);
// A 1 x 1 PNG whose compressed pixel data inflates to `inflated` zero bytes.
std::string PngInflatingTo(size_t inflated);

}  // namespace testsupport
