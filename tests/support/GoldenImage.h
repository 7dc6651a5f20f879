#pragma once
// Compares a captured PNG with a checked-in golden one, channel by channel. A test names how
// far a channel may stray (levels) and in how many pixels it may stray further (a fraction),
// which leaves room for rounding in other builds of the rasteriser but not for a changed image.
// VELMORA_UPDATE_GOLDENS=1 copies the capture over the golden file instead.

#include <filesystem>

namespace testsupport {

struct ImageTolerance {
  int levels = 12;               // the largest difference of a channel that still matches
  double pixelsOff = 1.0 / 200;  // the share of pixels allowed to differ more
};

// The pixels compared: x, y, width, height from the top left; all of them when empty.
struct ImageRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

void ExpectLooksLike(const std::filesystem::path& captured, const std::filesystem::path& golden,
                     ImageTolerance tolerance = {}, ImageRegion region = {});

}  // namespace testsupport
