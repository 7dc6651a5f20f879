// What the frame trace costs: a span while no trace runs against an empty loop, a span while
// one runs, and a whole frame (the frame loop's own spans around 1,000 idle components) with
// the trace off and on. The per-frame cost of tracing is the difference of the last two.

#include <benchmark/benchmark.h>

#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/Trace.h"
#include "engine/World.h"

namespace {

constexpr int kComponents = 1000;
// A running trace keeps every span: it is restarted, untimed, every so many iterations.
constexpr int64_t kIterationsPerTrace = 1 << 14;

struct Idle : engine::Component {
  void OnFrame() override {}
};

void RestartTraceNowAndThen(benchmark::State& state, int64_t& iteration) {
  if (++iteration % kIterationsPerTrace) return;
  state.PauseTiming();
  engine::Trace::Stop();
  engine::Trace::Start();
  state.ResumeTiming();
}

void BM_FloorEmptyLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::ClobberMemory();
}
BENCHMARK(BM_FloorEmptyLoop);

void BM_SpanTraceOff(benchmark::State& state) {
  for (auto _ : state) {
    engine::TraceSpan span("span");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpanTraceOff);

void BM_SpanTraceOn(benchmark::State& state) {
  engine::Trace::Start();
  int64_t iteration = 0;
  for (auto _ : state) {
    {
      engine::TraceSpan span("span");
      benchmark::ClobberMemory();
    }
    RestartTraceNowAndThen(state, iteration);
  }
  engine::Trace::Stop();
}
BENCHMARK(BM_SpanTraceOn);

void Frames(benchmark::State& state, bool traced) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  for (int i = 0; i < kComponents / 10; ++i) {
    auto object = engine::SceneObject::Create("o");
    for (int j = 0; j < 10; ++j) object->AddComponent<Idle>();
  }
  player.Step();
  if (traced) engine::Trace::Start();
  int64_t iteration = 0;
  for (auto _ : state) {
    player.Step();
    if (traced) RestartTraceNowAndThen(state, iteration);
  }
  if (traced) engine::Trace::Stop();
  engine::World::Get().Reset();
}

void BM_FrameTraceOff(benchmark::State& state) {
  Frames(state, false);
}
BENCHMARK(BM_FrameTraceOff);

void BM_FrameTraceOn(benchmark::State& state) {
  Frames(state, true);
}
BENCHMARK(BM_FrameTraceOn);

}  // namespace
