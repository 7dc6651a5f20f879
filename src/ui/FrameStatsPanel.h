#pragma once
// The frame statistics a window shows over the game on F3: a graph of the last frames' times
// (the work of each frame, without the wait for the wall clock) and the spans that took the
// most time of their own in the last frame. Both come from the frame trace, which the panel
// runs while it shows when no trace of the run does. Drawn by the UI pass over every window.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/Element.h"

namespace ui {

class FrameStatsPanel {
 public:
  struct Span {
    std::string name;
    double ms;  // time of its own: less the spans inside it
  };
  static constexpr size_t kFramesShown = 120;
  static constexpr size_t kSpansShown = 5;

  static void Toggle();
  static bool Shown();
  // At the start of a frame: reads the spans of the frame before and rebuilds what is drawn.
  static void Update();
  // What the UI pass draws; null while hidden.
  static const Element* Drawn();

  static const std::deque<double>& FrameMs();
  static const std::vector<Span>& TopSpans();
};

}  // namespace ui
