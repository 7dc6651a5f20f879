// The process GL context and its headless form: EGL on the surfaceless platform, an OpenGL
// core 3.3 context made current without a surface.

#include "engine/render/GlContext.h"

#include <stdexcept>

#include <EGL/egl.h>
#include <EGL/eglext.h>  // EGL_PLATFORM_SURFACELESS_MESA, eglGetPlatformDisplayEXT

#include "engine/Log.h"

namespace engine {
namespace {

struct ProcessContext {
  std::unique_ptr<GlContext> context;
  bool failed = false;
};

// Never destroyed: ending the headless context at exit would unload Mesa's driver while
// memory of its one-time set-up is still held, and the process ends right after anyway.
ProcessContext& process() {
  static ProcessContext& p = *new ProcessContext;
  return p;
}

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

std::unique_ptr<GlContext> MakeHeadlessGlContext() {
  return std::make_unique<EglHeadlessContext>();
}

GlContext* GlContext::Acquire() {
  ProcessContext& p = process();
  if (!p.context && !p.failed) {
    try {
      p.context = MakeHeadlessGlContext();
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

}  // namespace engine
