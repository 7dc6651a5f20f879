#pragma once
// The value kinds of particle settings: a number or a colour that is constant or random
// between two, piecewise-linear keys over a particle's life (0 at birth, 1 at death), and the
// small random source the systems draw from, the same sequence on every machine for a seed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Math.h"

namespace engine {

// xorshift32: cheap, and the same numbers everywhere (the standard distributions are not).
class ParticleRandom {
 public:
  explicit ParticleRandom(uint32_t seed = 1) : state_(seed ? seed : 0x6d2b79f5u) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // In [0, 1).
  float Value() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }
  float Range(float min, float max) { return min + (max - min) * Value(); }

 private:
  uint32_t state_;
};

// A number, or a random one between min and max for each particle.
struct ParticleRange {
  float min = 0, max = 0;
  ParticleRange() = default;
  ParticleRange(float value) : min(value), max(value) {}  // NOLINT: a constant reads as a number
  ParticleRange(float lo, float hi) : min(lo), max(hi) {}
  bool IsConstant() const { return min == max; }
  float Middle() const { return (min + max) / 2; }
  // Draws from the source only when there is a range, so constants leave the sequence alone.
  float Sample(ParticleRandom& random) const { return IsConstant() ? min : random.Range(min, max); }
};

// A colour, or one mixed between two at random for each particle.
struct ParticleColorRange {
  Color min{1, 1, 1, 1}, max{1, 1, 1, 1};
  ParticleColorRange() = default;
  ParticleColorRange(Color c) : min(c), max(c) {}  // NOLINT: a constant reads as a colour
  ParticleColorRange(Color lo, Color hi) : min(lo), max(hi) {}
  bool IsConstant() const { return min == max; }
  Color Sample(ParticleRandom& random) const;
};

// Values at ages in 0..1, straight lines between the keys and flat beyond the ends; the
// keys are kept sorted by age. With no keys a curve is 1 and a gradient white.
struct ParticleCurve {
  std::vector<std::pair<float, float>> keys;
  float Evaluate(float age) const;
};
struct ParticleGradient {
  std::vector<std::pair<float, Color>> keys;
  Color Evaluate(float age) const;
};

// Readers of the JSON forms; each throws std::invalid_argument naming `field` and the form
// it expects:
//   range     5 | [min, max]
//   colour    [r, g, b(, a)] | [[r, g, b(, a)], [r, g, b(, a)]]   (random between the two)
//   curve     [[age, value], ...]
//   gradient  [[age, [r, g, b(, a)]], ...]
ParticleRange RangeFromJson(const std::string& field, const nlohmann::json& value);
ParticleColorRange ColorRangeFromJson(const std::string& field, const nlohmann::json& value);
ParticleCurve CurveFromJson(const std::string& field, const nlohmann::json& value);
ParticleGradient GradientFromJson(const std::string& field, const nlohmann::json& value);
// Throws std::invalid_argument: `field` of a particle system is `value`, not the form `expected`.
[[noreturn]] void BadParticleField(const std::string& field, const std::string& expected,
                                   const nlohmann::json& value);

}  // namespace engine
