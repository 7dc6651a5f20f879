#pragma once
// The UI pass: draws the shown windows, in showing order, on top of what the cameras drew
// into the screen target (on a black screen when no camera renders). For each element, mapped
// by its scale and rotation composed with its ancestors': its fill, its sprite (nine-sliced
// when it has a slice grid), a slider's bar, its text, then its children; scroll panes clip
// their children by scissor (to the upright box around a turned pane). A modal window first dims what is
// below it with the root's modal layer colour. Glyphs are kept in one coverage atlas, refilled when full;
// sprite textures are uploaded once per texture. The frame statistics panel, when shown, draws
// last, over every window.

namespace engine {
class RenderTexture;
}

namespace ui {

class UiRenderer {
 public:
  // Makes the UI pass the render system's overlay.
  static void Install();
  // Draws the shown windows into the target, which is bound for drawing.
  static void Draw(engine::RenderTexture& target);
  // Drops the GL objects and the glyph cache (before the context goes away).
  static void Reset();
};

}  // namespace ui
