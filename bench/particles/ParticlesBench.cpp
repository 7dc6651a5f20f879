// A frame of a particle system holding 10,000 live particles (gravity, emission, ageing and
// removal), against a plain loop that does the same arithmetic on arrays; and the billboard
// vertex data of those particles, unsorted (additive) and sorted back to front (alpha).

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/particles/ParticleRenderer.h"
#include "engine/particles/ParticleSystem.h"

namespace {

constexpr float kFrame = 1.0f / 60;

// Steady at about 10,000: 5,000 a second that live two seconds each.
engine::ParticleSystem* FullSystem() {
  engine::World::Get().Reset();
  auto object = engine::SceneObject::Create("bench");
  object->SetActive(false);
  auto* system = object->AddComponent<engine::ParticleSystem>();
  system->Configure({{"randomSeed", 3},
                     {"maxParticles", 10000},
                     {"emissionRate", 5000},
                     {"startLifetime", 2},
                     {"startSpeed", {1, 3}},
                     {"startSize", {0.2, 0.4}},
                     {"gravityModifier", 0.3},
                     {"shape", {{"type", "cone"}, {"angle", 20}}},
                     {"colorOverLifetime", {{0, {1, 1, 1, 0}}, {0.2, {1, 1, 1, 1}}, {1, {1, 1, 1, 0}}}},
                     {"sizeOverLifetime", {{0, 0.5}, {1, 2}}}});
  object->SetActive(true);
  system->Simulate(2.5f);
  return system;
}

void BM_SimulateTenThousand(benchmark::State& state) {
  engine::ParticleSystem* system = FullSystem();
  for (auto _ : state) {
    system->Simulate(kFrame);
    benchmark::DoNotOptimize(system->Particles().data());
  }
  state.counters["particles"] = system->ParticleCount();
  state.SetItemsProcessed(state.iterations() * system->ParticleCount());
  engine::World::Get().Reset();
}
BENCHMARK(BM_SimulateTenThousand)->Unit(benchmark::kMicrosecond);

// The floor: ageing and exact constant-acceleration motion of as many particles, no emission.
void BM_FloorPlainLoop(benchmark::State& state) {
  constexpr size_t kCount = 10000;
  std::vector<float> age(kCount), px(kCount), py(kCount), pz(kCount), vx(kCount, 1), vy(kCount, 2),
      vz(kCount);
  const float g = -9.81f * 0.3f, fall = 0.5f * g * kFrame * kFrame, gain = g * kFrame;
  for (auto _ : state) {
    for (size_t i = 0; i < kCount; ++i) {
      age[i] += kFrame;
      if (age[i] >= 2) age[i] = 0;
      px[i] += vx[i] * kFrame;
      py[i] += vy[i] * kFrame + fall;
      pz[i] += vz[i] * kFrame;
      vy[i] += gain;
    }
    benchmark::DoNotOptimize(py.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kCount));
}
BENCHMARK(BM_FloorPlainLoop)->Unit(benchmark::kMicrosecond);

void BM_BuildBillboards(benchmark::State& state) {
  engine::ParticleSystem* system = FullSystem();
  const bool sorted = state.range(0) != 0;
  std::vector<engine::BillboardVertex> vertices;
  for (auto _ : state) {
    engine::ParticleRenderer::BuildBillboards(*system, {1, 0, 0}, {0, 1, 0}, {0, 2, -10}, sorted, vertices);
    benchmark::DoNotOptimize(vertices.data());
  }
  state.counters["particles"] = system->ParticleCount();
  state.SetItemsProcessed(state.iterations() * system->ParticleCount());
  engine::World::Get().Reset();
}
BENCHMARK(BM_BuildBillboards)->ArgName("sorted")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
