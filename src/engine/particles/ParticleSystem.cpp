// Particle systems: emission, simulation, play states and the scene-file fields.

#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/ComponentRegistry.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/render/Material.h"

namespace engine {
namespace {

// Step applies this along -y times gravityModifier, so a modifier of 1 accelerates a particle by
// -9.81 units/s² and a negative one makes it rise.
constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265358979f;
// In seconds. Simulate uses it both as its normal step and as a margin on top of the longest
// lifetime; OnFrame does not use it and passes a whole frame as one step.
constexpr float kLongestStep = 0.05f;
// Simulate's steps grow past kLongestStep where more would be needed (lifetimes of hours).
constexpr double kMostSimulateSteps = 4096;

// Systems without a seed of their own draw theirs from one sequence, so a run is the same
// every time while two systems still differ.
uint32_t NextAutoSeed() {
  static ParticleRandom seeds(0x2545f491u);
  return seeds.Next();
}

// Uniform over the sphere: bands of equal height in z have equal area, so an even z and an even
// phi favour no direction. The max keeps rounding from putting a negative number under the root.
Vector3 RandomDirection(ParticleRandom& random) {
  float z = random.Range(-1, 1), phi = random.Range(0, 2 * kPi);
  float r = std::sqrt(std::max(0.0f, 1 - z * z));
  return {r * std::cos(phi), r * std::sin(phi), z};
}

// The checks run on the float, the value that will be stored, so a JSON number too large for one
// is refused along with those below the least.
float Number(const std::string& field, const nlohmann::json& value, float least) {
  if (!value.is_number()) BadParticleField(field, "a number", value);
  float v = value.get<float>();
  if (!std::isfinite(v) || v < least)
    BadParticleField(field, "a number of at least " + std::to_string(least).substr(0, 4), value);
  return v;
}

// The range is checked in 64 bits before narrowing to int, so a large number is refused instead of
// wrapping. A number written with a fraction, even 2.0, is not an integer here.
int Whole(const std::string& field, const nlohmann::json& value, int least) {
  if (!value.is_number_integer() || value.get<int64_t>() < least ||
      value.get<int64_t>() > ParticleSystem::kMostParticles)
    BadParticleField(field,
                     "a whole number from " + std::to_string(least) + " to " +
                         std::to_string(ParticleSystem::kMostParticles),
                     value);
  return value.get<int>();
}

bool Flag(const std::string& field, const nlohmann::json& value) {
  if (!value.is_boolean()) BadParticleField(field, "true or false", value);
  return value.get<bool>();
}

// For lifetimes and sizes; startSpeed goes through RangeFromJson directly because a negative speed
// is allowed.
ParticleRange NonNegativeRange(const std::string& field, const nlohmann::json& value) {
  ParticleRange range = RangeFromJson(field, value);
  if (range.min < 0) BadParticleField(field, "values of at least 0", value);
  return range;
}

ParticleBurst BurstFromJson(const nlohmann::json& value) {
  const std::string field = "bursts";
  if (!value.is_object() || !value.contains("count"))
    BadParticleField(field, "objects with \"count\" (and \"time\", \"cycles\", \"interval\")", value);
  ParticleBurst burst;
  for (const auto& [key, v] : value.items()) {
    if (key == "time")
      burst.time = Number(field + ".time", v, 0);
    else if (key == "count")
      burst.count = Whole(field + ".count", v, 0);
    else if (key == "cycles")
      burst.cycles = Whole(field + ".cycles", v, 1);
    else if (key == "interval")
      burst.interval = Number(field + ".interval", v, 0);
    else
      BadParticleField(field, "only \"time\", \"count\", \"cycles\" and \"interval\"", value);
  }
  // Checked after the loop because it needs both keys, whatever order they come in. With time 1,
  // cycles 3 and interval 0.5 the burst fires at 1, 1.5 and 2 seconds.
  if (burst.cycles > 1 && burst.interval <= 0)
    BadParticleField(field, "an \"interval\" above 0 for several cycles", value);
  return burst;
}

// Writes straight into the system, so a key that is left out keeps the value the system already
// has.
void ReadShape(ParticleSystem& system, const nlohmann::json& value) {
  if (!value.is_object())
    BadParticleField("shape", "{ \"type\": \"point\" | \"sphere\" | \"cone\", ... }", value);
  for (const auto& [key, v] : value.items()) {
    if (key == "type") {
      const std::string type = v.is_string() ? v.get<std::string>() : "";
      if (type == "point")
        system.shape = ParticleShape::Point;
      else if (type == "sphere")
        system.shape = ParticleShape::Sphere;
      else if (type == "cone")
        system.shape = ParticleShape::Cone;
      else
        BadParticleField("shape.type", "\"point\", \"sphere\" or \"cone\"", v);
    } else if (key == "radius") {
      system.shapeRadius = Number("shape.radius", v, 0);
    } else if (key == "angle") {
      system.shapeAngle = Number("shape.angle", v, 0);
      // At 180 degrees the cone's cap of directions is already the whole sphere, so a wider angle
      // would have no meaning.
      if (system.shapeAngle > 180) BadParticleField("shape.angle", "degrees from 0 to 180", v);
    } else {
      BadParticleField("shape", "only \"type\", \"radius\" and \"angle\"", value);
    }
  }
}

// Images under the resources folder, decoded once for all the systems that name them.
std::shared_ptr<Texture2D> TextureFromResources(const nlohmann::json& value) {
  if (!value.is_string() || value.get<std::string>().empty())
    BadParticleField("texture", "a resource path", value);
  // The map shares ownership, so a decoded image stays loaded after the last system using it is
  // gone. One that was destroyed explicitly is decoded again and replaces its entry.
  static std::map<std::string, std::shared_ptr<Texture2D>> decoded;
  const std::string path = value.get<std::string>();
  if (auto it = decoded.find(path); it != decoded.end() && !it->second->IsDestroyed()) return it->second;
  std::optional<std::string> bytes = Resources::ReadFile(path);
  if (!bytes) BadParticleField("texture", "an image under the resources folder", value);
  try {
    // The right side of an assignment is evaluated first, so a failed decode adds no entry. A null
    // entry would crash the IsDestroyed test of the next lookup.
    return decoded[path] = Texture2D::Decode(path, *bytes);
  } catch (const std::exception& e) {
    BadParticleField("texture", std::string("a PNG or JPEG image (") + e.what() + ")", value);
  }
}

}  // namespace

// Each construction takes a seed from the shared sequence, even if a randomSeed later replaces it,
// so the order in which systems are created decides the seeds they get.
ParticleSystem::ParticleSystem() : random_(NextAutoSeed()) {
  // The first system makes the particle pass one of the cameras' scene passes.
  static const bool installed = (ParticleRenderer::Install(), true);
  (void)installed;
}

// Resuming keeps the cycle time, the carry and the burst counters; only a start from Stopped
// resets them. A randomSeed is applied again at each such start, so the emission repeats. Live
// particles are kept. A system that has finished emitting but still has particles counts as
// playing, so calling this then changes nothing.
void ParticleSystem::Play() {
  if (state_ == State::Paused) {
    state_ = State::Playing;
    return;
  }
  if (state_ == State::Playing) return;
  if (randomSeed) random_ = ParticleRandom(randomSeed);
  state_ = State::Playing;
  emitting_ = true;
  time_ = 0;
  rateCarry_ = 0;
  burstsFired_.assign(bursts.size(), 0);
}

// Live particles stay, and Step goes on moving them because only Paused holds it back. The carry
// and burst counters are left for Play to reset.
void ParticleSystem::Stop() {
  state_ = State::Stopped;
  emitting_ = false;
  time_ = 0;
}

void ParticleSystem::Pause() {
  if (state_ == State::Playing) state_ = State::Paused;
}

void ParticleSystem::Clear() {
  particles_.clear();
}

// With maxParticles 1000 and 990 alive, Emit(50) makes 10. If maxParticles was lowered below the
// live count the difference is negative and the loop does not run.
void ParticleSystem::Emit(int count) {
  // Past the cap nothing is emitted, so a huge count costs no more than a full system.
  count = std::min(count, maxParticles - ParticleCount());
  for (int i = 0; i < count; ++i) EmitOne();
}

// Works in two parts: a long span is first cut down to its end, with the cycle moved on without
// emitting, and the rest is run through Step. With a lifetime of 5, a looping duration of 5, speed
// 1 and no older particles, 60 seconds become 54.95 skipped and 5.05 stepped.
void ParticleSystem::Simulate(float seconds) {
  // Written as a negation so that NaN returns here too.
  if (state_ == State::Paused || !(seconds > 0)) return;
  double remaining = static_cast<double>(seconds) * simulationSpeed;
  if (!std::isfinite(remaining)) throw std::invalid_argument("Simulate needs a finite number of seconds");
  // Nothing alive now, nor emitted before the last longest lifetime, outlives the span: before
  // that span only the cycle moves on, so the work is bounded by the lifetimes, not the seconds.
  // The particles are scanned only for a span that outlasts any new one.
  if (remaining > static_cast<double>(startLifetime.max) + kLongestStep) {
    // The longest life left to anything: a new particle's largest lifetime, or what remains of a
    // live one, which may be longer if startLifetime was changed since.
    double matters = startLifetime.max;
    for (const Particle& p : particles_) matters = std::max<double>(matters, p.lifetime - p.age);
    matters += kLongestStep;
    if (remaining > matters) {
      // Each live particle has less life left than the span, so none could be there at its end.
      particles_.clear();
      if (state_ == State::Playing && emitting_) {
        double skipped = remaining - matters;
        // Dropping whole cycles does not change where in the cycle the time ends: with a duration
        // of 5, 54.95 seconds become 4.95 + 5 = 9.95.
        if (loop && std::isfinite(duration))
          skipped = std::fmod(skipped, static_cast<double>(duration)) + duration;
        // Without emission no random numbers are drawn, but a system that does not loop can reach
        // its end here, and then the steps below emit nothing. The min keeps the value within a
        // float's range.
        EmitOver(static_cast<float>(std::min<double>(skipped, FLT_MAX)), false);
      }
      remaining = matters;
    }
  }
  // A lifetime of an hour leaves 3600.05 seconds, which gives steps of about 0.88 seconds instead
  // of 72,000 short ones.
  const double longest = std::max<double>(kLongestStep, remaining / kMostSimulateSteps);
  while (remaining > 0) {
    const double step = std::min(remaining, longest);
    Step(static_cast<float>(step));
    remaining -= step;
  }
}

Vector3 ParticleSystem::WorldPosition(const Particle& p) const {
  return simulationSpace == ParticleSpace::World ? p.position : transform().TransformPoint(p.position);
}

void ParticleSystem::OnWake() {
  if (playOnAwake) Play();
}

void ParticleSystem::OnFrame() {
  TraceSpan span("particles");
  // The namespace is spelled out because inside this class Time names the member function.
  Step(engine::Time::deltaTime * simulationSpeed);
}

// Existing particles age and move before new ones are emitted, so a new particle ends the step at
// age 0 in its starting place. This also runs while stopped, which lets the remaining particles
// die out.
void ParticleSystem::Step(float seconds) {
  if (state_ == State::Paused || seconds <= 0) return;
  Vector3 gravity{0, -kGravity * gravityModifier, 0};
  // Local velocities are along the object's own axes, so world-down is turned into them; otherwise
  // particles of a tilted object would fall sideways.
  if (simulationSpace == ParticleSpace::Local) gravity = transform().Rotation().Inverse().Rotate(gravity);
  // Constant acceleration integrates exactly, whatever the frame rate.
  const Vector3 fall = gravity * (0.5f * seconds * seconds), gain = gravity * seconds;
  for (size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += seconds;
    if (p.age >= p.lifetime) {
      // The last particle fills the gap and i stays put, so that the moved one is aged in this
      // step too. Removal is cheap but does not keep the particles in order.
      p = particles_.back();
      particles_.pop_back();
      continue;
    }
    // Uses the velocity from before the step, since fall already holds the effect of gravity
    // during it. From rest with modifier 1, a step of 0.05 moves a particle down by about 0.0123
    // and leaves it at -0.4905 units/s.
    p.position = p.position + p.velocity * seconds + fall;
    p.velocity = p.velocity + gain;
    ++i;
  }
  if (state_ == State::Playing && emitting_) EmitOver(seconds);
  // Comes after EmitOver, which may have just ended emission or added the particles that keep the
  // system playing.
  if (state_ == State::Playing && !emitting_ && particles_.empty()) Stop();
}

void ParticleSystem::EmitOver(float seconds, bool emit) {
  // The bursts are a public field and may change while playing; the counters must match them in
  // number because the loop below indexes both.
  if (burstsFired_.size() != bursts.size()) burstsFired_.resize(bursts.size(), 0);
  // Cycles past the next two take no turn each: they end where they began, and what they emit
  // lands with the rest of this call's, so at most a full system.
  double extra = 0;
  // With a duration of 5, 23 seconds and a rate of 10, two cycles are taken at once as 100 extra
  // particles, and 3 + 10 = 13 seconds are left for the loop.
  if (loop && duration > 0 && seconds > 3 * duration) {
    const double cycles = std::floor(static_cast<double>(seconds) / duration) - 2;
    double perCycle = static_cast<double>(emissionRate) * duration;
    for (const ParticleBurst& burst : bursts) {
      if (burst.time >= duration) continue;
      // The firings that fit before the cycle ends: from time 1 every 1.5 seconds in a duration of
      // 5 gives ceil(4 / 1.5) = 3, at 1, 2.5 and 4.
      const double fired =
          burst.interval > 0 ? std::ceil((duration - burst.time) / static_cast<double>(burst.interval)) : 1;
      perCycle += static_cast<double>(burst.count) * std::min<double>(burst.cycles, fired);
    }
    // Infinite seconds make cycles infinite, and infinity times a perCycle of 0 would be NaN,
    // hence the test. The cap keeps extra within an int.
    if (perCycle > 0) extra = std::min<double>(cycles * perCycle, maxParticles);
    seconds = (std::isfinite(seconds) ? std::fmod(seconds, duration) : 0) + 2 * duration;
  }
  if (emit && extra >= 1) Emit(static_cast<int>(extra));
  // Each turn covers at most the rest of one cycle. A duration of 0 would give spans of 0 and
  // never use up the seconds.
  while (seconds > 0 && emitting_ && duration > 0) {
    // Also ends a cycle that a shortened duration left behind.
    if (time_ >= duration) {
      // The cycle restarts at the next turn, not when its end is reached, so time_ may equal
      // duration between calls. rateCarry_ is kept, so a fraction of a particle passes into the
      // next cycle.
      time_ = 0;
      std::fill(burstsFired_.begin(), burstsFired_.end(), 0);
      if (!loop) {
        emitting_ = false;
        break;
      }
    }
    const float span = std::min(seconds, duration - time_), end = time_ + span;
    rateCarry_ += static_cast<double>(emissionRate) * span;
    // A hair of slack, so that rate x time landing on a whole number counts as reaching it.
    const double whole = std::floor(rateCarry_ + 1e-4);
    // The slack can leave this slightly below zero, which repays the early particle, so the
    // average rate does not drift.
    rateCarry_ -= whole;
    int due = static_cast<int>(std::min<double>(whole, maxParticles));
    for (size_t b = 0; b < bursts.size(); ++b) {
      const ParticleBurst& burst = bursts[b];
      // A long span can fire several cycles: interval 0.1 from time 0 fires at 0, 0.1 and 0.2 in a
      // span ending at 0.25. A firing exactly at the span's end waits for the next one. The
      // counters advance even when nothing is emitted.
      while (burstsFired_[b] < burst.cycles) {
        float at = burst.time + burst.interval * static_cast<float>(burstsFired_[b]);
        if (at >= end && !(end >= duration && at < duration)) break;
        due = std::min(due + burst.count, maxParticles);
        ++burstsFired_[b];
      }
    }
    if (emit) Emit(due);
    time_ = end;
    seconds -= span;
  }
  // Ends emission as soon as the end is reached, without waiting for a further call, so Step can
  // stop an empty system at once.
  if (time_ >= duration && !loop) emitting_ = false;
}

// The order of the random draws is part of what a randomSeed reproduces: moving, adding or
// removing one changes the particles that follow. Emit has already made sure there is room.
void ParticleSystem::EmitOne() {
  Vector3 position, direction{0, 1, 0};
  switch (shape) {
    case ParticleShape::Point:
      direction = RandomDirection(random_);
      break;
    case ParticleShape::Sphere:
      direction = RandomDirection(random_);
      // Volume grows with the cube of the radius, so the cube root spreads positions evenly: a
      // draw of 0.125 lands at half the radius, which encloses an eighth of the volume.
      position = direction * (shapeRadius * std::cbrt(random_.Value()));
      break;
    case ParticleShape::Cone: {
      // Uniform over the cap of directions within the angle of +y.
      float cosAngle = std::cos(shapeAngle * kPi / 180);
      float y = 1 - random_.Value() * (1 - cosAngle), phi = random_.Range(0, 2 * kPi);
      float across = std::sqrt(std::max(0.0f, 1 - y * y));
      direction = {across * std::cos(phi), y, across * std::sin(phi)};
      // Area grows with the square, so a draw of 0.25 lands at half the radius. The place on the
      // disc is independent of the direction, so particles do not necessarily lean away from the
      // centre.
      float r = shapeRadius * std::sqrt(random_.Value()), psi = random_.Range(0, 2 * kPi);
      position = {r * std::cos(psi), 0, r * std::sin(psi)};
      break;
    }
  }
  Particle p;
  p.lifetime = startLifetime.Sample(random_);
  p.velocity = direction * startSpeed.Sample(random_);
  p.size = startSize.Sample(random_);
  p.color = startColor.Sample(random_);
  if (!(p.lifetime > 0)) return;  // it would be gone before anything saw it
  // World particles are converted once, here, and no longer follow the object. The velocity is
  // only rotated, so it keeps the speed drawn from startSpeed.
  if (simulationSpace == ParticleSpace::World) {
    p.position = transform().TransformPoint(position);
    p.velocity = transform().Rotation().Rotate(p.velocity);
  } else {
    p.position = position;
  }
  particles_.push_back(p);
}

// Fields take effect as they are read, so those handled before a bad one keep their new values
// when it throws. Fields not given are left alone.
void ParticleSystem::Configure(const nlohmann::json& fields) {
  if (!fields.is_object()) BadParticleField("fields", "an object", fields);
  for (const auto& [key, v] : fields.items()) {
    if (key == "duration") {
      duration = Number(key, v, 0);
      // Number accepts 0, which would leave EmitOver without a cycle to advance through.
      if (duration <= 0) BadParticleField(key, "a number above 0", v);
    } else if (key == "loop") {
      loop = Flag(key, v);
    } else if (key == "playOnAwake") {
      playOnAwake = Flag(key, v);
    } else if (key == "startLifetime") {
      startLifetime = NonNegativeRange(key, v);
    } else if (key == "startSpeed") {
      startSpeed = RangeFromJson(key, v);
    } else if (key == "startSize") {
      startSize = NonNegativeRange(key, v);
    } else if (key == "startColor") {
      startColor = ColorRangeFromJson(key, v);
    } else if (key == "gravityModifier") {
      gravityModifier = Number(key, v, -1e6f);
    } else if (key == "simulationSpace") {
      const std::string space = v.is_string() ? v.get<std::string>() : "";
      if (space != "local" && space != "world") BadParticleField(key, "\"local\" or \"world\"", v);
      simulationSpace = space == "world" ? ParticleSpace::World : ParticleSpace::Local;
    } else if (key == "simulationSpeed") {
      simulationSpeed = Number(key, v, 0);
    } else if (key == "maxParticles") {
      maxParticles = Whole(key, v, 0);
    } else if (key == "randomSeed") {
      if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 0xffffffffll)
        BadParticleField(key, "a whole number from 0 to 4294967295", v);
      randomSeed = static_cast<uint32_t>(v.get<int64_t>());
      // Seeds at once so that Emit gives repeatable particles even before Play, which seeds again.
      if (randomSeed) random_ = ParticleRandom(randomSeed);
    } else if (key == "emissionRate") {
      emissionRate = Number(key, v, 0);
    } else if (key == "bursts") {
      if (!v.is_array()) BadParticleField(key, "a list of bursts", v);
      bursts.clear();
      for (const auto& burst : v) bursts.push_back(BurstFromJson(burst));
    } else if (key == "shape") {
      ReadShape(*this, v);
    } else if (key == "colorOverLifetime") {
      colorOverLifetime = GradientFromJson(key, v);
    } else if (key == "sizeOverLifetime") {
      sizeOverLifetime = CurveFromJson(key, v);
    } else if (key == "material") {
      if (!v.is_string()) BadParticleField(key, "a material name", v);
      material = MaterialLibrary::Find(v.get<std::string>());
      if (!material) BadParticleField(key, "the name of a material that exists", v);
    } else if (key == "texture") {
      texture = TextureFromResources(v);
    } else {
      throw std::invalid_argument("ParticleSystem has no field \"" + key + "\"");
    }
  }
}

std::shared_ptr<Component> ParticleSystem::Clone() const {
  auto copy = std::make_shared<ParticleSystem>();
  // Assigning through the base copies the settings and leaves out the particles, play state and
  // generator. The material and texture are shared with the original, not duplicated.
  static_cast<ParticleSettings&>(*copy) = *this;
  // Without a randomSeed the copy keeps the seed its constructor drew, so its particles differ
  // from the original's.
  if (randomSeed) copy->random_ = ParticleRandom(randomSeed);
  return copy;
}

void RegisterParticleComponents() {
  ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
}

}  // namespace engine
