#pragma once
// Compares a captured PNG with an expected one, channel by channel. The tolerance says how far a
// channel may stray (levels) and in how many pixels it may stray further (a share), which leaves
// room for rounding in other builds of the rasteriser but not for a changed image. The game
// tests of `velmora test` and the host's own image tests share it.

#include <cstddef>
#include <string>

namespace engine {

struct ImageTolerance {
  int levels = 12;               // the largest difference of a channel that still matches
  double pixelsOff = 1.0 / 200;  // the share of pixels allowed to differ more
};

// The pixels compared: x, y, width, height from the top left; all of them when empty.
struct ImageRegion {
  int x = 0, y = 0, width = 0, height = 0;
};

struct ImageComparison {
  std::string error;  // why the images could not be compared (not PNG, sizes differ)
  size_t pixelsOff = 0;
  size_t pixelsCompared = 0;
  bool matches = false;
  // The expected image greyed, with the pixels that differ more than the tolerance in red.
  std::string differencePng;
};

// The PNG bytes of both images.
ImageComparison CompareImages(const std::string& capturedPng, const std::string& expectedPng,
                              ImageTolerance tolerance = {}, ImageRegion region = {});

}  // namespace engine
