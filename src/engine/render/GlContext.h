#pragma once
// The one GL context of the process. Whoever can give a context (a window) installs it with
// Provide; otherwise the first renderer that needs GL gets a headless one through EGL on
// Mesa's surfaceless platform. Where neither works rendering is off: Acquire returns nullptr
// after logging one warning, and everything that draws turns into a no-op.

#include <memory>
#include <string>

#include "engine/SystemInfo.h"

namespace engine {

class GlContext {
 public:
  virtual ~GlContext() = default;
  virtual void MakeCurrent() = 0;
  // Shows the screen framebuffer where there is a display; headless contexts do nothing.
  virtual void Present() {}

  // The process context, made current; nullptr when rendering is unavailable.
  static GlContext* Acquire();
  static void Provide(std::unique_ptr<GlContext> context);
  // Whether a context exists already (without trying to make one).
  static bool Exists();
  // What the driver says of the context that exists; "" when none does.
  static std::string Describe(SystemInfo::GraphicsDetail detail);
};

}  // namespace engine
