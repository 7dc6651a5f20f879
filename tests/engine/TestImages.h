#pragma once
// Small encoded images for texture tests.

#include <cstdint>
#include <functional>
#include <string>

#include "engine/Math.h"

namespace enginetest {

using PixelFn = std::function<engine::Color(int x, int y)>;

std::string Png(int width, int height, const PixelFn& pixel);
std::string Jpeg(int width, int height, const PixelFn& pixel);

}  // namespace enginetest
