// A raycast against 10,000 box colliders on the collision world, against its floor: a
// brute-force slab test of the ray against every box.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Times downward rays against a 100 by 100 grid of boxes, first through Physics and then by
// testing every box in turn. Both benchmarks take centres from Place and rays from RayNumber,
// starting at ray 1, so they do the same queries. Hit totals are kept so that the compiler cannot
// drop the work.
constexpr int kColliders = 10000;

Vector3 Place(int i) {
  return {static_cast<float>(i % 100) * 3, 0, static_cast<float>(i / 100) * 3};
}

// Rays from above, down onto the grid, at changing places.
Ray RayNumber(int n) {
  // With boxes 3 apart and half a unit to each side, one ray in three hits: n = 3 starts at (111,
  // 50, 273), above column 37, row 91, while n = 1 at (37, 50, 91) falls in a gap.
  return {{static_cast<float>((n * 37) % 300), 50, static_cast<float>((n * 91) % 300)}, {0, -1, 0}};
}

void BM_CollisionWorldRaycast(benchmark::State& state) {
  World::Get().Reset();
  for (int i = 0; i < kColliders; ++i) {
    auto object = SceneObject::Create("box");
    object->transform().SetPosition(Place(i));
    object->AddComponent<BoxCollider>();
  }
  // Cast before the loop so that the first timed ray does not pay for this.
  Physics::Raycast(RayNumber(0), 100);  // brings the placements in
  int n = 0, hits = 0;
  for (auto _ : state) hits += Physics::Raycast(RayNumber(++n), 100).has_value();
  benchmark::DoNotOptimize(hits);
  World::Get().Reset();
}
BENCHMARK(BM_CollisionWorldRaycast);

void BM_BruteForceRayBox(benchmark::State& state) {
  std::vector<Vector3> centres;
  for (int i = 0; i < kColliders; ++i) centres.push_back(Place(i));
  int n = 0, hits = 0;
  for (auto _ : state) {
    Ray ray = RayNumber(++n);
    float nearest = std::numeric_limits<float>::infinity();
    for (const Vector3& c : centres) {
      // The stretch of the ray inside every slab tested so far; 100 matches the reach given to
      // Physics::Raycast.
      float lo = 0, hi = 100;
      const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z},
                  d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
      const float m[3] = {c.x, c.y, c.z};
      bool hit = true;
      for (int a = 0; a < 3 && hit; ++a) {
        // Parallel to this slab, so a division by d could give infinity or NaN; the origin alone
        // decides.
        if (std::abs(d[a]) < 1e-9f) {
          hit = o[a] >= m[a] - 0.5f && o[a] <= m[a] + 0.5f;
          continue;
        }
        // A ray going down from y = 50 gives t1 = 50.5 and t2 = 49.5, hence the min and max below
        // to order entry and exit.
        float t1 = (m[a] - 0.5f - o[a]) / d[a], t2 = (m[a] + 0.5f - o[a]) / d[a];
        lo = std::max(lo, std::min(t1, t2));
        hi = std::min(hi, std::max(t1, t2));
        hit = lo <= hi;
      }
      if (hit) nearest = std::min(nearest, lo);
    }
    hits += nearest < 100;
  }
  benchmark::DoNotOptimize(hits);
}
BENCHMARK(BM_BruteForceRayBox);

}  // namespace
