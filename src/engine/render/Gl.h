#pragma once
// OpenGL 3.3 core entry points. The vendor-neutral libOpenGL exports every core function, so
// no loader is needed; EGL or a window makes a context current before any call.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>     // core 1.x types and functions
#include <GL/glext.h>  // the 3.3 core functions and enums
