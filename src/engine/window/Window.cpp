// The SDL2 window: its GL context (presenting blits the screen's target into the window's
// back buffer, then swaps), the translation of its events into Input, and the loss of the X
// display, which quits as closing the window does.

#include "engine/window/Window.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <stdexcept>

#include <SDL.h>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/render/GlContext.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"

// Last: Xlib's macros (None, Status, Bool...) would clash with names of the headers above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace engine {
namespace {

std::runtime_error SdlError(const std::string& step) {
  return std::runtime_error(step + ": " + SDL_GetError());
}

class WindowGlContext : public GlContext {
 public:
  WindowGlContext(const std::string& title, int width, int height) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (!window_) throw SdlError("cannot open a window");
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      SDL_DestroyWindow(window_);
      throw SdlError("cannot create an OpenGL 3.3 core context for the window");
    }
    // Frames follow the display where it can wait for it; the runner's wall clock paces the rest.
    ApplySwapInterval();
  }
  ~WindowGlContext() override {
    if (abandoned_) return;
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
  }
  // On a broken display connection, deleting the context or the window would wait for the X
  // server's answer for ever: both are left to the process's end instead.
  void Abandon() { abandoned_ = true; }
  void MakeCurrent() override {
    if (SDL_GL_MakeCurrent(window_, context_) != 0)
      throw SdlError("cannot make the window's context current");
  }
  void Present() override {
    if (swapInterval_ != QualitySettings::vSyncCount) ApplySwapInterval();
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window_, &width, &height);
    RenderSystem::PresentScreen(width, height);
    SDL_GL_SwapWindow(window_);
  }
  SDL_Window* Handle() const { return window_; }

 private:
  // A driver that cannot wait for the display keeps its own pacing; the setting is still
  // taken as applied so that it is not asked again every frame.
  void ApplySwapInterval() {
    swapInterval_ = QualitySettings::vSyncCount;
    SDL_GL_SetSwapInterval(swapInterval_);
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  int swapInterval_ = 0;
  bool abandoned_ = false;
};

}  // namespace

struct Window::Impl {
  WindowGlContext* context = nullptr;  // owned by the process context
  std::map<SDL_FingerID, int> fingers;
  // The X display the window is on (none on other video drivers), and whether its connection
  // broke. On a broken connection Xlib calls its IO error handler and then its exit handler,
  // and both of its own exit the process on the spot, with no save or quit hook run. The
  // handlers set here return instead; Xlib calls on that display then return at once, and the
  // next PumpEvents quits as a closed window does.
  Display* display = nullptr;
  XIOErrorHandler previousIOErrorHandler = nullptr;
  std::atomic<bool> displayLost = false;  // set on whichever thread's Xlib call found the break
  bool quitForLostDisplay = false;

  static int OnIOError(Display*) { return 0; }
  static void OnDisplayLost(Display*, void* impl) { static_cast<Impl*>(impl)->displayLost = true; }
  void WatchDisplay() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(context->Handle(), &info) || info.subsystem != SDL_SYSWM_X11) return;
    display = info.info.x11.display;
    previousIOErrorHandler = XSetIOErrorHandler(OnIOError);
    XSetIOErrorExitHandler(display, OnDisplayLost, this);
  }
  // The display outlives the window (SDL keeps it): Xlib's own handling comes back with it.
  void UnwatchDisplay() {
    if (!display) return;
    XSetIOErrorExitHandler(display, nullptr, nullptr);
    XSetIOErrorHandler(previousIOErrorHandler);
  }

  void UpdateScreenSize() { SDL_GL_GetDrawableSize(context->Handle(), &Screen::width, &Screen::height); }
  // Window points, origin top left, to screen pixels, origin bottom left.
  Vector2 ToScreen(int x, int y) const {
    int pointsWidth = 0, pointsHeight = 0;
    SDL_GetWindowSize(context->Handle(), &pointsWidth, &pointsHeight);
    const float scaleX = pointsWidth > 0 ? static_cast<float>(Screen::width) / pointsWidth : 1;
    const float scaleY = pointsHeight > 0 ? static_cast<float>(Screen::height) / pointsHeight : 1;
    return {x * scaleX, Screen::height - y * scaleY};
  }
  // Touch positions come normalised to the window, origin top left.
  static Vector2 TouchToScreen(float x, float y) { return {x * Screen::width, (1 - y) * Screen::height}; }
  // Finger 0 is the mouse; touches take the lowest free id from 1 while they are down.
  int FingerOf(SDL_FingerID id) {
    if (auto it = fingers.find(id); it != fingers.end()) return it->second;
    int finger = 1;
    while (
        std::any_of(fingers.begin(), fingers.end(), [finger](const auto& f) { return f.second == finger; }))
      ++finger;
    fingers.emplace(id, finger);
    return finger;
  }
};

Window::Window(const std::string& title, int width, int height) : impl_(std::make_unique<Impl>()) {
  // Touches stay touches, and the mouse stays the mouse: neither is also reported as the other.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw SdlError("cannot open a window (no display?)");
  // Without a display SDL falls back to drivers that show nothing: that is no window.
  if (const std::string driver = SDL_GetCurrentVideoDriver(); driver == "offscreen" || driver == "dummy") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw std::runtime_error(
        "cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is usable)");
  }
  try {
    auto context = std::make_unique<WindowGlContext>(title, width, height);
    impl_->context = context.get();
    GlContext::Provide(std::move(context));
  } catch (...) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw;
  }
  impl_->UpdateScreenSize();
  impl_->WatchDisplay();
  SDL_StartTextInput();
}

Window::~Window() {
  SDL_StopTextInput();
  // GL objects go before the context that made them.
  RenderSystem::Reset();
  if (impl_->displayLost) impl_->context->Abandon();
  GlContext::Provide(nullptr);
  impl_->UnwatchDisplay();
  // SDL's video stays initialised until the process ends (a later window reuses it): quitting
  // it unloads the libraries it opened (X11, D-Bus) while memory they own is still held.
}

void Window::PumpEvents(const Handlers& handlers) {
  auto call = [](const std::function<void()>& handler) {
    if (handler) handler();
  };
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        call(handlers.quit);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) impl_->UpdateScreenSize();
        break;
      case SDL_MOUSEBUTTONDOWN: {
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        const Vector2 at = impl_->ToScreen(event.button.x, event.button.y);
        Input::Press(at);
        if (handlers.press) handlers.press(at.x, at.y);
        break;
      }
      case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;
        if (Vector2 at = impl_->ToScreen(event.motion.x, event.motion.y);
            event.motion.state & SDL_BUTTON_LMASK)
          Input::Move(at);
        else
          Input::Hover(at);
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
        Input::Release(impl_->ToScreen(event.button.x, event.button.y));
        break;
      case SDL_MOUSEWHEEL:
        Input::Scroll(event.wheel.preciseY *
                      (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f));
        break;
      case SDL_FINGERDOWN: {
        const bool first = Input::TouchCount() == 0;
        const Vector2 at = Impl::TouchToScreen(event.tfinger.x, event.tfinger.y);
        Input::TouchDown(impl_->FingerOf(event.tfinger.fingerId), at);
        if (first && handlers.press) handlers.press(at.x, at.y);
        break;
      }
      case SDL_FINGERMOTION:
        Input::TouchMove(impl_->FingerOf(event.tfinger.fingerId),
                         Impl::TouchToScreen(event.tfinger.x, event.tfinger.y));
        break;
      case SDL_FINGERUP:
        Input::TouchUp(impl_->FingerOf(event.tfinger.fingerId),
                       Impl::TouchToScreen(event.tfinger.x, event.tfinger.y));
        impl_->fingers.erase(event.tfinger.fingerId);
        break;
      case SDL_KEYDOWN:
        Input::KeyDown(SDL_GetKeyName(event.key.keysym.sym));
        if (event.key.repeat) break;
        if (event.key.keysym.sym == SDLK_ESCAPE) call(handlers.quit);
        if (event.key.keysym.sym == SDLK_F12) call(handlers.capture);
        if (event.key.keysym.sym == SDLK_F3) call(handlers.toggleStats);
        if (event.key.keysym.sym == SDLK_p) call(handlers.togglePause);
        break;
      case SDL_KEYUP:
        Input::KeyUp(SDL_GetKeyName(event.key.keysym.sym));
        break;
      case SDL_TEXTINPUT:
        Input::TypeText(event.text.text);
        break;
      default:
        break;
    }
  }
  if (impl_->displayLost && !impl_->quitForLostDisplay) {
    impl_->quitForLostDisplay = true;
    Log::Warning("the window's display connection broke: quitting as if the window was closed");
    call(handlers.quit);
  }
}

void Window::Present() {
  impl_->context->MakeCurrent();
  impl_->context->Present();
}

}  // namespace engine
