#pragma once
// Registers engine particle systems for scripts, under CS.Engine (see
// src/engine/particles/README.md):
//   ParticleSystem  static Of(obj); Play(), Stop(), Pause(), Clear(), Emit(count),
//                   Simulate(seconds); isPlaying, isPaused, particleCount, time (get);
//                   emissionRate, startLifetime, startSpeed, startSize (get: the middle of a
//                   range; set: a constant), startColor (an Engine.Color), gravityModifier,
//                   loop, duration, playOnAwake, maxParticles, simulationSpeed (get, set),
//                   texture (an Engine.Texture2D, such as one the asset manager loaded; nil:
//                   the soft round spot)
// A value out of range (a negative rate, lifetime, size or count) raises a script error.
// Needs BindEngine's classes, Engine.Color (bound with the value-animation package) and
// Engine.Texture2D (with the asset manager's classes).

namespace luabind {
class State;
}

void BindParticles(luabind::State& lua);
