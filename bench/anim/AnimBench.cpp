// Curve evaluation and the animator's frame against their floors: a 16-key curve at rising and
// at random times against one Hermite segment with no search, and 1,000 animated objects with
// three curves each against a plain loop that evaluates the same curves and sets the same
// transforms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"

namespace {

using engine::AnimationCurve;

// Both frame benchmarks use this count as loop bound and as items per iteration, so their items
// per second compare directly.
constexpr int kObjects = 1000;

// The fixed seed gives each caller the same curve, so the curve benchmarks and the Hermite floor
// work on identical keys. The 16 keys lie 0.25 apart, from 0 to 15 * 0.25 = 3.75.
AnimationCurve SixteenKeys() {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> value(-1, 1);
  std::vector<engine::Keyframe> keys;
  for (int i = 0; i < 16; ++i) keys.push_back({i * 0.25f, value(random), value(random), value(random)});
  AnimationCurve curve(std::move(keys));
  curve.postWrapMode = engine::WrapMode::Loop;
  return curve;
}

void BM_CurveRisingTimes(benchmark::State& state) {
  const AnimationCurve curve = SixteenKeys();
  float t = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.Evaluate(t));
    t += 1.0f / 60;
    // Going back to 0 past the last key gives about 225 evaluations a pass, some 15 in a row
    // within each segment.
    if (t > 3.75f) t = 0;
  }
}
BENCHMARK(BM_CurveRisingTimes);

void BM_CurveRandomTimes(benchmark::State& state) {
  const AnimationCurve curve = SixteenKeys();
  std::mt19937 random(5);
  std::uniform_real_distribution<float> time(0, 3.75f);
  // The times are drawn before the timed loop, so the random generator's cost is not measured.
  std::vector<float> times(4096);
  for (float& t : times) t = time(random);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.Evaluate(times[i]));
    // The mask wraps without a division because 4096 is a power of two: 4095 + 1 = 4096, and 4096
    // & 4095 is 0.
    i = (i + 1) & 4095;
  }
}
BENCHMARK(BM_CurveRandomTimes);

// One Hermite segment with the segment known: what is left once the search costs nothing.
void BM_FloorOneSegment(benchmark::State& state) {
  const AnimationCurve curve = SixteenKeys();
  const engine::Keyframe a = curve.Keys()[3], b = curve.Keys()[4];
  float t = a.time;
  for (auto _ : state) {
    // This makes the compiler assume that t may have changed, so it cannot work out the polynomial
    // ahead of time.
    benchmark::DoNotOptimize(t);
    // For the keys at 0.75 and 1.0, t = 0.875 gives s = 0.5, s2 = 0.25 and s3 = 0.125, so both key
    // values get weight 0.5.
    const float dt = b.time - a.time, s = (t - a.time) / dt, s2 = s * s, s3 = s2 * s;
    benchmark::DoNotOptimize((2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * a.outTangent * dt +
                             (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * b.inTangent * dt);
    // Wrapping before t passes b.time keeps s within 0 to 1.
    t = t + 0.001f > b.time ? a.time : t + 0.001f;
  }
}
BENCHMARK(BM_FloorOneSegment);

// All three curves end at 3 seconds, the period by which the plain loop folds its time. That loop
// also relies on the order in which the curves are set here.
std::shared_ptr<engine::AnimationClip> BobClip() {
  auto clip = std::make_shared<engine::AnimationClip>("Bob");
  clip->wrapMode = engine::WrapMode::Loop;
  clip->SetCurve("", "localPosition.y",
                 AnimationCurve({{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 0, 0, 0}, {3, 0.5f, 0, 0}}));
  clip->SetCurve("", "localEulerAngles.y", AnimationCurve::Linear(0, 0, 3, 360));
  clip->SetCurve("", "localScale.x", AnimationCurve::EaseInOut(0, 1, 3, 2));
  return clip;
}

void BM_AnimatorFrame1000Objects(benchmark::State& state) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  auto clip = BobClip();
  for (int i = 0; i < kObjects; ++i) {
    auto* animator = engine::SceneObject::Create("o")->AddComponent<engine::Animator>();
    animator->AddClip(clip);
    animator->Play("Bob");
  }
  // This step runs before timing, so the cost of the first frame is left out.
  player.Step();
  for (auto _ : state) player.Step();
  state.SetItemsProcessed(state.iterations() * kObjects);
  engine::World::Get().Reset();
}
BENCHMARK(BM_AnimatorFrame1000Objects);

// The same curves and transform writes in a plain loop, through an otherwise empty frame.
void BM_FloorPlainLoop1000Objects(benchmark::State& state) {
  engine::World::Get().Reset();
  auto clip = BobClip();
  std::vector<std::shared_ptr<engine::SceneObject>> objects;
  std::vector<AnimationCurve> curves;
  // Object i owns curves 3 * i to 3 * i + 2, so object 2 reads 6, 7 and 8.
  for (int i = 0; i < kObjects; ++i) {
    objects.push_back(engine::SceneObject::Create("o"));
    for (const auto& c : clip->Curves()) curves.push_back(c.curve);
  }
  double time = 0;
  for (auto _ : state) {
    time += 1.0 / 60;
    const float t = static_cast<float>(std::fmod(time, 3.0));
    for (int i = 0; i < kObjects; ++i) {
      engine::Transform& tr = objects[i]->transform();
      // Whole vectors are read and written back, so the components without a curve keep their
      // values.
      engine::Vector3 p = tr.LocalPosition(), e = tr.LocalEulerAngles(), s = tr.LocalScale();
      p.y = curves[3 * i].Evaluate(t);
      e.y = curves[3 * i + 1].Evaluate(t);
      s.x = curves[3 * i + 2].Evaluate(t);
      tr.SetLocalPosition(p);
      tr.SetLocalEulerAngles(e);
      tr.SetLocalScale(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kObjects);
  engine::World::Get().Reset();
}
BENCHMARK(BM_FloorPlainLoop1000Objects);

}  // namespace
