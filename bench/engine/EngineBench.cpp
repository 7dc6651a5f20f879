// Frame-loop costs against their floors: frame steps against plain virtual calls, routine
// resumes against std::function calls, and dispatcher throughput from four posting threads.

#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"

// Outside the anonymous namespace, so that the compiler cannot see every override and drop the
// calls: the floor makes 10,000 real calls, as a frame makes them into another translation unit.
namespace enginebench {
struct Plain {
  virtual ~Plain() = default;
  virtual void Step();
};
struct PlainIdle : Plain {
  void Step() override;
};
// The attribute keeps this empty body from being inlined, so a call to it remains a real call.
__attribute__((noinline)) void Plain::Step() {}
__attribute__((noinline)) void PlainIdle::Step() {}
}  // namespace enginebench

namespace {

using enginebench::Plain;
using enginebench::PlainIdle;

// The idle components and the plain objects share this count, so the two times compare directly.
constexpr int kComponents = 10000;
constexpr int kRoutines = 100000;

// The override is empty, so the time measured is that of the frame step and the call, not of any
// work in it.
struct Idle : engine::Component {
  void OnFrame() override {}
};

void BM_FrameWithIdleComponents(benchmark::State& state) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  // This makes 1,000 objects with ten components each, 10,000 in all.
  for (int i = 0; i < kComponents / 10; ++i) {
    auto object = engine::SceneObject::Create("o");
    for (int j = 0; j < 10; ++j) object->AddComponent<Idle>();
  }
  // The first step is left out of the timing, so the loop measures settled frames.
  player.Step();
  for (auto _ : state) player.Step();
  engine::World::Get().Reset();
}
BENCHMARK(BM_FrameWithIdleComponents);

void BM_FloorVirtualCalls(benchmark::State& state) {
  std::vector<std::unique_ptr<Plain>> items;
  for (int i = 0; i < kComponents; ++i) items.push_back(std::make_unique<PlainIdle>());
  for (auto _ : state) {
    for (auto& item : items) {
      Plain* p = item.get();
      // This hides where p came from, so the compiler must call Step through the virtual table.
      benchmark::DoNotOptimize(p);
      p->Step();
    }
  }
}
BENCHMARK(BM_FloorVirtualCalls);

void BM_ResumeNextFrameRoutines(benchmark::State& state) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  auto object = engine::SceneObject::Create("host");
  auto* host = object->AddComponent<engine::Component>();
  // The routine never ends, so all 100,000 are still there to resume in each iteration. It
  // captures nothing, so its frames do not depend on the lambda object.
  auto forever = []() -> engine::Routine {
    while (true) co_await engine::Wait::NextFrame();
  };
  for (int i = 0; i < kRoutines; ++i) host->StartRoutine(forever());
  player.Step();
  // Routines are resumed directly, which keeps the rest of a frame out of the measurement. The
  // frame count is advanced by hand because no player step runs in this loop.
  for (auto _ : state) engine::World::Get().ResumeRoutines(), engine::Time::frameCount++;
  engine::World::Get().Reset();
}
BENCHMARK(BM_ResumeNextFrameRoutines);

void BM_FloorFunctionCalls(benchmark::State& state) {
  int counter = 0;
  std::vector<std::function<void()>> calls(kRoutines, [&counter] { ++counter; });
  for (auto _ : state) {
    for (auto& call : calls) call();
    // Making the counter observable keeps the compiler from dropping the calls.
    benchmark::DoNotOptimize(counter);
  }
}
BENCHMARK(BM_FloorFunctionCalls);

void BM_DispatcherFourPosters(benchmark::State& state) {
  engine::World::Get().Reset();
  engine::Player player{engine::Player::Settings{}};
  // The dispatcher is added and stepped once before any thread posts to it.
  engine::SceneObject::Create("dispatcher")->AddComponent<engine::Dispatcher>();
  player.Step();
  constexpr int kPerThread = 25000;
  std::atomic<int> ran{0};
  for (auto _ : state) {
    // The count restarts before the threads do, so the wait below ends at 4 * 25,000 = 100,000
    // callbacks of this iteration.
    ran = 0;
    // The threads are joined when this vector goes out of scope, so starting and joining them is
    // part of each iteration's time.
    std::vector<std::jthread> posters;
    for (int t = 0; t < 4; ++t)
      posters.emplace_back([&] {
        for (int i = 0; i < kPerThread; ++i)
          engine::Dispatcher::Post([&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
      });
    while (ran.load() < 4 * kPerThread) player.Step();
  }
  state.SetItemsProcessed(state.iterations() * 4 * kPerThread);
  engine::World::Get().Reset();
}
// Wall time is used because much of the work runs on the posting threads, outside the main
// thread's CPU time.
BENCHMARK(BM_DispatcherFourPosters)->UseRealTime();

}  // namespace
