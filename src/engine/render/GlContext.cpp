// The process GL context and its headless form: EGL on the surfaceless platform, an OpenGL
// core 3.3 context made current without a surface.

#include "engine/render/GlContext.h"

#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>  // the GL driver's own lasting allocations
#endif

#include <EGL/egl.h>
#include <EGL/eglext.h>  // EGL_PLATFORM_SURFACELESS_MESA, eglGetPlatformDisplayEXT

#include "engine/Log.h"
#include "engine/render/Gl.h"

namespace engine {
namespace {

struct ProcessContext {
  std::unique_ptr<GlContext> context;
  bool failed = false;
};

// Lives as long as the process: objects destroyed at exit may still free GL names, and the
// driver stays loaded until the very end.
ProcessContext& process() {
  static auto* p = new ProcessContext;
  return *p;
}

// An OpenGL 3.3 core context with no surface; drawing goes to framebuffer objects. Throws
// std::runtime_error naming the step that failed.
class EglHeadlessContext : public GlContext {
 public:
  EglHeadlessContext() {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) throw std::runtime_error("EGL has no eglGetPlatformDisplayEXT");
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) throw std::runtime_error("EGL has no surfaceless display");
    if (!eglInitialize(display_, nullptr, nullptr)) throw std::runtime_error("eglInitialize failed");
    if (!eglBindAPI(EGL_OPENGL_API)) throw std::runtime_error("EGL cannot bind the OpenGL API");
    // The default surface type asks for windows, which a surfaceless display has none of.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count == 0)
      throw std::runtime_error("EGL has no OpenGL configuration");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        3,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT) throw std::runtime_error("EGL cannot create an OpenGL 3.3 core context");
    MakeCurrent();
  }
  ~EglHeadlessContext() override {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context_);
    eglTerminate(display_);
  }
  void MakeCurrent() override {
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      throw std::runtime_error("EGL cannot make the context current");
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
};

}  // namespace

GlContext* GlContext::Acquire() {
  ProcessContext& p = process();
  if (!p.context && !p.failed) {
    try {
#if defined(__SANITIZE_ADDRESS__)
      // The driver keeps what it sets up here for the process and unloads itself before the
      // leak check runs, so its allocations could not even be named in a suppression.
      __lsan::ScopedDisabler driverAllocations;
#endif
      p.context = std::make_unique<EglHeadlessContext>();
    } catch (const std::exception& e) {
      p.failed = true;
      Log::Warning(std::string("rendering is off: ") + e.what());
    }
  }
  if (p.context) p.context->MakeCurrent();
  return p.context.get();
}

void GlContext::Provide(std::unique_ptr<GlContext> context) {
  process().context = std::move(context);
  process().failed = false;
}

bool GlContext::Exists() {
  return process().context != nullptr;
}

std::string GlContext::Describe(SystemInfo::GraphicsDetail detail) {
  if (!Exists() || !Acquire()) return "";
  const GLenum name = detail == SystemInfo::GraphicsDetail::Name     ? GL_RENDERER
                      : detail == SystemInfo::GraphicsDetail::Vendor ? GL_VENDOR
                                                                     : GL_VERSION;
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? text : "";
}

}  // namespace engine
