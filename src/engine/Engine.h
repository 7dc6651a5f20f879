#pragma once
// The whole engine at once: the core and every part (render, particles, animation, physics,
// sound; the window needs no registration). Registering a part's components also installs
// what the core reads through it: the decoders of its bundle assets and its scene-file
// sections. Inline, so that the engine target is only the list of its parts.

#include "engine/LifecycleLog.h"
#include "engine/anim/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/RenderSystem.h"

namespace engine {

inline void RegisterEngineComponents() {
  RegisterCoreComponents();
  Audio::RegisterComponents();
  RegisterRenderComponents();
  RegisterPhysicsComponents();
  RegisterAnimationComponents();
  RegisterParticleComponents();
}

}  // namespace engine
