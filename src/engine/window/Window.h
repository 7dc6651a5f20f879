#pragma once
// A desktop window that the game plays in: an SDL2 window whose OpenGL 3.3 core context
// becomes the process context, so the renderer draws for it as it would headless. Its events
// feed Input (the mouse as finger 0, touches as fingers from 1, the wheel, keys and text)
// and a resize changes Screen's size. Main thread only; one window at a time.

#include <functional>
#include <memory>
#include <string>

namespace engine {

class Window {
 public:
  // What the window's events do beyond feeding Input.
  struct Handlers {
    std::function<void(float x, float y)> press;  // after Input has a first pointer down (UI hit tests)
    std::function<void()> quit;                   // the window is closed or Escape pressed
    std::function<void()> togglePause;            // P: to the background and back
    std::function<void()> capture;                // F12
    std::function<void()> toggleStats;            // F3: the frame statistics over the game
  };

  // Opens a window whose drawable area is `width` x `height` pixels, sets Screen's size to it
  // and provides its context. Throws std::runtime_error naming the step that failed (no
  // display, no OpenGL 3.3 core).
  Window(const std::string& title, int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Feeds the events that arrived since the last call; call after Input::BeginFrame.
  void PumpEvents(const Handlers& handlers);
  // Shows the screen as last rendered.
  void Present();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
