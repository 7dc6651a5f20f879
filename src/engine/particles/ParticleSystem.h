#pragma once
// Particle systems: a component that emits particles on its frame step, in game time, and
// moves them until their lifetime ends; the renderer draws them as camera-facing billboards
// in the transparent pass (see ParticleRenderer.h).
//
// A system plays for `duration` seconds, emitting `emissionRate` particles a second and its
// bursts at their times, then starts over when it loops, or stops emitting. Each particle
// gets a lifetime, speed, size and colour from the start settings (constants, or random
// between two), leaves the emission shape, falls with gravity scaled by gravityModifier, and
// takes its colour and size over its life from the start values times the over-lifetime keys.
// In the local simulation space particles move with the object; in world space they stay
// where they were emitted. A system is never over maxParticles: emission past it is dropped.
//
// Play starts (or resumes after Pause); Stop ends emission and lets the live particles run
// out; Pause freezes everything; Clear removes the live particles; Emit(n) emits now, in any
// state. isPlaying holds from Play until Stop, Pause, or the end of a system that does not
// loop once its last particle is gone.
//
// Scene-file and template fields (all optional; ranges are 5 or [min, max], colours
// [r, g, b(, a)] or two of them for a random mix, keys are over the particle's age 0..1):
//   duration 5, loop true, playOnAwake true,
//   startLifetime 5, startSpeed 5, startSize 1, startColor [1, 1, 1, 1],
//   gravityModifier 0 (times 9.81 units/s² down), simulationSpace "local" | "world",
//   simulationSpeed 1, maxParticles 1000, randomSeed (a number: the same particles on every
//   run; without one each system draws a seed of its own),
//   emissionRate 10 (particles a second),
//   bursts [{ "time": 0, "count": 30, "cycles": 1, "interval": 0 }]  (cycles times, interval
//   seconds apart, within each cycle of the system),
//   shape { "type": "point" | "sphere" | "cone", "radius": 1, "angle": 25 }: point: from the
//   origin in every direction; sphere: from inside the radius, outwards; cone (the default):
//   from a disc of the radius across the object's x and z, within angle degrees of its +y,
//   colorOverLifetime [[age, [r, g, b, a]], ...], sizeOverLifetime [[age, scale], ...],
//   material (a material name: shader "ParticlesAdditive" adds light, "ParticlesAlpha" or no
//   material blends by alpha; its _TintColor tints), texture (an image under the game's
//   resources folder, such as "Particles/Smoke"; without one a soft round spot).
// A bad field or value throws std::invalid_argument naming the field; unknown fields too.

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/particles/ParticleValues.h"

namespace engine {

class Material;
class Texture2D;

enum class ParticleShape { Point, Sphere, Cone };
enum class ParticleSpace { Local, World };

struct ParticleBurst {
  float time = 0;
  int count = 0;
  int cycles = 1;
  float interval = 0;
};

// Position and velocity are in the system's simulation space.
struct Particle {
  Vector3 position, velocity;
  float age = 0, lifetime = 1, size = 1;
  Color color;
};

// Everything a system's copies share; its fields are the scene-file fields above.
struct ParticleSettings {
  float duration = 5;
  bool loop = true;
  bool playOnAwake = true;
  ParticleRange startLifetime{5};
  ParticleRange startSpeed{5};
  ParticleRange startSize{1};
  ParticleColorRange startColor;
  float gravityModifier = 0;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  float simulationSpeed = 1;
  int maxParticles = 1000;
  uint32_t randomSeed = 0;  // 0: a seed of the system's own

  float emissionRate = 10;
  std::vector<ParticleBurst> bursts;

  ParticleShape shape = ParticleShape::Cone;
  float shapeRadius = 1;
  float shapeAngle = 25;

  ParticleGradient colorOverLifetime;
  ParticleCurve sizeOverLifetime;

  std::shared_ptr<Material> material;
  std::shared_ptr<Texture2D> texture;
};

class ParticleSystem : public Component, public ParticleSettings {
 public:
  // The largest maxParticles, so that a full system fits in memory; scene files hold their
  // other whole numbers to it too.
  static constexpr int kMostParticles = 1000000;

  ParticleSystem();

  void Play();
  void Stop();
  void Pause();
  void Clear();
  void Emit(int count);
  // Advances the system as frames of that many seconds in all would (scaled by
  // simulationSpeed), in steps of at most a twentieth of a second over the span whose
  // particles can still be alive at its end; before that span only the cycle's time and
  // bursts move on. Infinite seconds throw std::invalid_argument.
  void Simulate(float seconds);

  bool IsPlaying() const { return state_ == State::Playing; }
  bool IsPaused() const { return state_ == State::Paused; }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  // Seconds into the current cycle.
  float Time() const { return time_; }
  const std::vector<Particle>& Particles() const { return particles_; }
  // The particle's colour and size at its age (inline: drawing asks for every particle).
  Color ColorOf(const Particle& p) const { return p.color * colorOverLifetime.Evaluate(p.age / p.lifetime); }
  float SizeOf(const Particle& p) const { return p.size * sizeOverLifetime.Evaluate(p.age / p.lifetime); }
  Vector3 WorldPosition(const Particle& p) const;

  void Configure(const nlohmann::json& fields) override;
  static std::vector<std::string> SceneKeys() {
    return {"duration",
            "loop",
            "playOnAwake",
            "startLifetime",
            "startSpeed",
            "startSize",
            "startColor",
            "gravityModifier",
            "simulationSpace",
            "simulationSpeed",
            "maxParticles",
            "randomSeed",
            "emissionRate",
            "bursts",
            "shape",
            "colorOverLifetime",
            "sizeOverLifetime",
            "material",
            "texture"};
  }
  // Settings only: the copy starts with no particles, stopped until it wakes.
  std::shared_ptr<Component> Clone() const override;

 protected:
  void OnWake() override;
  void OnFrame() override;

 private:
  enum class State { Stopped, Playing, Paused };

  void Step(float seconds);
  // Emission of the part [time_, time_ + seconds) of the current cycle; without emit, only
  // the cycle's time and counters move on.
  void EmitOver(float seconds, bool emit = true);
  void EmitOne();

  std::vector<Particle> particles_;
  ParticleRandom random_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  float time_ = 0;
  double rateCarry_ = 0;
  std::vector<int> burstsFired_;  // per burst, its cycles fired in this cycle of the system
};

void RegisterParticleComponents();

}  // namespace engine
