// Particle setting values: sampling, key evaluation and their JSON forms.

#include "engine/particles/ParticleValues.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/render/Material.h"

namespace engine {
namespace {

// Shared by curves and gradients: flat before the first key and after the last.
template <class V>
V EvaluateKeys(const std::vector<std::pair<float, V>>& keys, float age, V none) {
  if (keys.empty()) return none;
  if (age <= keys.front().first) return keys.front().second;
  if (age >= keys.back().first) return keys.back().second;
  // The two end checks leave age strictly between the first and last keys, so upper_bound finds a
  // key and one stands before it. It returns the first key above age, so where two keys share an
  // age the later one applies from that age on: with (0, 1), (0.5, 2), (0.5, 4), (1, 0) the value
  // climbs towards 2, then is 4 at exactly 0.5.
  auto next = std::upper_bound(keys.begin(), keys.end(), age,
                               [](float a, const std::pair<float, V>& key) { return a < key.first; });
  auto previous = next - 1;
  float span = next->first - previous->first;
  // Between (0.2, 1) and (0.6, 3), age 0.3 gives t = 0.1 / 0.4 = 0.25 and so the value 1.5.
  const float t = span > 0 ? (age - previous->first) / span : 1.0f;
  return previous->second + (next->second - previous->second) * t;
}

// Turns a colour error into one that names the particle field. BadParticleField never returns, so
// the catch needs no value.
Color ReadColor(const std::string& field, const std::string& expected, const nlohmann::json& value) {
  try {
    return ColorFromJson(value);
  } catch (const std::invalid_argument&) {
    BadParticleField(field, expected, value);
  }
}

template <class V, class Read>
std::vector<std::pair<float, V>> ReadKeys(const std::string& field, const std::string& expected,
                                          const nlohmann::json& value, Read read) {
  if (!value.is_array()) BadParticleField(field, expected, value);
  std::vector<std::pair<float, V>> keys;
  for (const auto& key : value) {
    // The size is checked before key[0] and key[1] are read, as indexing a const JSON array past
    // its end is undefined.
    if (!key.is_array() || key.size() != 2 || !key[0].is_number()) BadParticleField(field, expected, value);
    float age = key[0].get<float>();
    if (age < 0 || age > 1) BadParticleField(field, "ages between 0 and 1", value);
    keys.emplace_back(age, read(key[1]));
  }
  // Evaluation searches by age and needs this order. The sort is stable so that keys of equal age
  // stay in file order, which decides the value a jump ends on.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return keys;
}

}  // namespace

// The value is dumped as JSON, so text keeps its quotes: field "startSize": expected a number or
// [min, max], not "big".
void BadParticleField(const std::string& field, const std::string& expected, const nlohmann::json& value) {
  throw std::invalid_argument("ParticleSystem field \"" + field + "\": expected " + expected + ", not " +
                              value.dump());
}

// One draw mixes all four channels, so the result lies on the line between the two colours; a
// constant draws nothing and leaves the random sequence as it was.
Color ParticleColorRange::Sample(ParticleRandom& random) const {
  return IsConstant() ? min : Color::Lerp(min, max, random.Value());
}

// Without keys the factor is 1, which leaves the start size unchanged when SizeOf multiplies by
// it.
float ParticleCurve::Evaluate(float age) const {
  return EvaluateKeys(keys, age, 1.0f);
}

Color ParticleGradient::Evaluate(float age) const {
  return EvaluateKeys(keys, age, Color{1, 1, 1, 1});
}

ParticleRange RangeFromJson(const std::string& field, const nlohmann::json& value) {
  const char* expected = "a number or [min, max]";
  if (value.is_number()) return value.get<float>();
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
    BadParticleField(field, expected, value);
  // Equal ends such as [2, 2] pass and count as a constant.
  float lo = value[0].get<float>(), hi = value[1].get<float>();
  if (lo > hi) BadParticleField(field, "[min, max] with min <= max", value);
  return {lo, hi};
}

ParticleColorRange ColorRangeFromJson(const std::string& field, const nlohmann::json& value) {
  const char* expected = "[r, g, b(, a)] or two such colours";
  // The first element tells the forms apart: [[1, 0, 0], [0, 0, 1]] starts with an array and is a
  // pair, while [1, 0, 0] starts with a number and is one colour.
  if (value.is_array() && value.size() == 2 && value[0].is_array())
    return {ReadColor(field, expected, value[0]), ReadColor(field, expected, value[1])};
  return ReadColor(field, expected, value);
}

ParticleCurve CurveFromJson(const std::string& field, const nlohmann::json& value) {
  const std::string expected = "[[age, value], ...]";
  return {ReadKeys<float>(field, expected, value, [&](const nlohmann::json& v) {
    if (!v.is_number()) BadParticleField(field, expected, value);
    return v.get<float>();
  })};
}

ParticleGradient GradientFromJson(const std::string& field, const nlohmann::json& value) {
  const std::string expected = "[[age, [r, g, b(, a)]], ...]";
  return {ReadKeys<Color>(field, expected, value,
                          [&](const nlohmann::json& v) { return ReadColor(field, expected, v); })};
}

}  // namespace engine
