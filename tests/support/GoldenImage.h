#pragma once
// Compares a captured PNG with a checked-in golden one (engine::CompareImages).
// VELMORA_UPDATE_GOLDENS=1 copies the capture over the golden file instead.

#include <filesystem>

#include "engine/ImageComparison.h"

namespace testsupport {

using engine::ImageRegion;
using engine::ImageTolerance;

void ExpectLooksLike(const std::filesystem::path& captured, const std::filesystem::path& golden,
                     ImageTolerance tolerance = {}, ImageRegion region = {});

}  // namespace testsupport
