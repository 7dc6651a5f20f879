// Script bindings of the engine's particle systems.

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/Handles.h"
#include "engine/SceneObject.h"
#include "engine/Texture2D.h"
#include "engine/particles/ParticleSystem.h"
#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

using engine::ParticleRange;
using engine::ParticleSystem;

namespace {

// Hands the value back unchanged, so a setter can check and assign in one expression; when it
// throws, the assignment never happens and the old value stays. 0 passes, -0.5 does not.
float AtLeastZero(const char* name, float value) {
  // The negation matters: a comparison with NaN is false, so !(value >= 0) rejects NaN where value
  // < 0 would let it through.
  if (!(value >= 0)) throw std::invalid_argument(std::string(name) + " must be at least 0");
  // Negative infinity has already failed above, so this stops the positive one.
  if (std::isinf(value)) throw std::invalid_argument(std::string(name) + " must be finite");
  return value;
}

// A range reads as its middle and is written as a constant.
void AddRange(luabind::ClassBuilder<ParticleSystem>& c, const char* name,
              ParticleRange engine::ParticleSettings::*member, bool nonNegative) {
  // The accessors outlive this call, so they capture by value. name is kept as a bare pointer and
  // must stay valid as long as the binding; the callers pass string literals.
  c.Property(
      name, [member](const ParticleSystem& s) { return (s.*member).Middle(); },
      [name, member, nonNegative](ParticleSystem& s, float v) {
        // Writing back what was read loses the range: one from 2 to 4 reads as 3 and becomes a
        // constant 3.
        s.*member = nonNegative ? AtLeastZero(name, v) : v;
      });
}

}  // namespace

namespace engine_bindings {

void BindParticles(luabind::State& lua) {
  auto particles = lua.Class<ParticleSystem>("Engine.ParticleSystem");
  AddRange(particles, "startLifetime", &ParticleSystem::startLifetime, true);
  // Of the three ranges, only speed may be negative, so its value is stored unchecked.
  AddRange(particles, "startSpeed", &ParticleSystem::startSpeed, false);
  AddRange(particles, "startSize", &ParticleSystem::startSize, true);
  // startColor differs from the float ranges: it reads as the range's min, not its middle.
  particles.Base<engine::Component>()
      .Method("Play", &ParticleSystem::Play)
      .Method("Stop", &ParticleSystem::Stop)
      .Method("Pause", &ParticleSystem::Pause)
      .Method("Clear", &ParticleSystem::Clear)
      .Method("Emit", [](ParticleSystem& s, int count) { s.Emit(count); })
      .Method("Simulate", [](ParticleSystem& s,
                             float seconds) { s.Simulate(AtLeastZero("Simulate's seconds", seconds)); })
      .Property("isPlaying", [](const ParticleSystem& s) { return s.IsPlaying(); })
      .Property("isPaused", [](const ParticleSystem& s) { return s.IsPaused(); })
      .Property("particleCount", [](const ParticleSystem& s) { return s.ParticleCount(); })
      .Property("time", [](const ParticleSystem& s) { return s.Time(); })
      .Property(
          "emissionRate", [](const ParticleSystem& s) { return s.emissionRate; },
          [](ParticleSystem& s, float v) { s.emissionRate = AtLeastZero("emissionRate", v); })
      .Property(
          "startColor", [](const ParticleSystem& s) { return s.startColor.min; },
          [](ParticleSystem& s, engine::Color color) { s.startColor = color; })
      .Field("texture", &ParticleSystem::texture)
      .Field("gravityModifier", &ParticleSystem::gravityModifier)
      .Field("loop", &ParticleSystem::loop)
      .Field("playOnAwake", &ParticleSystem::playOnAwake)
      .Property(
          "duration", [](const ParticleSystem& s) { return s.duration; },
          [](ParticleSystem& s, float v) {
            // Zero is refused as well, and the negated test catches NaN.
            if (!(v > 0)) throw std::invalid_argument("duration must be above 0");
            s.duration = v;
          })
      .Property(
          "maxParticles", [](const ParticleSystem& s) { return s.maxParticles; },
          [](ParticleSystem& s, int v) {
            // Both limits are tested before the assignment, so a refused count leaves the system
            // as it was; 0 and kMostParticles themselves are accepted.
            if (v < 0) throw std::invalid_argument("maxParticles must be at least 0");
            // As in scene files: a full system must fit in memory.
            if (v > ParticleSystem::kMostParticles)
              throw std::invalid_argument("maxParticles must be at most " +
                                          std::to_string(ParticleSystem::kMostParticles));
            s.maxParticles = v;
          })
      .Property(
          "simulationSpeed", [](const ParticleSystem& s) { return s.simulationSpeed; },
          [](ParticleSystem& s, float v) { s.simulationSpeed = AtLeastZero("simulationSpeed", v); });
}

}  // namespace engine_bindings
