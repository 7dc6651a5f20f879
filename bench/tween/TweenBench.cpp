// One frame of 10,000 running float tweens (QuadOut, endless restart loops, each writing a
// float through its setter) against a plain loop that does the same arithmetic on arrays.

#include <benchmark/benchmark.h>

#include <vector>

#include "tween/Tweens.h"

namespace {

constexpr int kTweens = 10000;
constexpr float kFrame = 1.0f / 60;

void BM_AdvanceFloatTweens(benchmark::State& state) {
  auto& controller = tween::Controller::Instance();
  std::vector<float> values(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    float* v = &values[static_cast<size_t>(i)];
    tween::To<float>([v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1.0f + static_cast<float>(i % 7))
        ->SetLoops(-1);
  }
  controller.Advance(kFrame, kFrame);
  for (auto _ : state) {
    controller.Advance(kFrame, kFrame);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
  controller.KillAll();
  controller.Advance(0, 0);
}
BENCHMARK(BM_AdvanceFloatTweens)->Unit(benchmark::kMicrosecond);

// The floor: the same timing, ease and interpolation, without tweens.
void BM_FloorPlainLoop(benchmark::State& state) {
  std::vector<float> values(kTweens), times(kTweens), durations(kTweens), from(kTweens), change(kTweens);
  for (int i = 0; i < kTweens; ++i) {
    durations[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i % 7);
    change[static_cast<size_t>(i)] = 1.0f;
  }
  for (auto _ : state) {
    for (size_t i = 0; i < kTweens; ++i) {
      float t = times[i] + kFrame;
      if (t >= durations[i]) t -= durations[i];
      times[i] = t;
      const float share = t / durations[i];
      values[i] = from[i] + change[i] * tween::Evaluate(tween::Ease::QuadOut, share);
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kTweens);
}
BENCHMARK(BM_FloorPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
