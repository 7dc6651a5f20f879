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

}  // namespace testsupport
