// Cost of the engine's value maths called from Lua: a quaternion rotating a vector, vector
// addition, a static Dot and a property read, each against the same arithmetic written in
// plain Lua on tables. Each iteration runs a Lua loop of kCalls operations; items/s is
// operations per second.

#include <string>

#include <benchmark/benchmark.h>

#include "luabind/State.h"
#include "script/HostBindings.h"

namespace {

constexpr int kCalls = 1000;

// Plain-Lua equivalents of the bound operations, on {x, y, z(, w)} tables.
constexpr const char* kPlainMaths = R"(
P = {}
function P.Cross(a, b) return {x = a.y * b.z - a.z * b.y, y = a.z * b.x - a.x * b.z, z = a.x * b.y - a.y * b.x} end
function P.Rotate(q, v)
  local u = {x = q.x, y = q.y, z = q.z}
  local t = P.Cross(u, v); t.x, t.y, t.z = t.x * 2, t.y * 2, t.z * 2
  local c = P.Cross(u, t)
  return {x = v.x + t.x * q.w + c.x, y = v.y + t.y * q.w + c.y, z = v.z + t.z * q.w + c.z}
end
function P.Add(a, b) return {x = a.x + b.x, y = a.y + b.y, z = a.z + b.z} end
function P.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function P.Magnitude(a) return math.sqrt(P.Dot(a, a)) end
)";

struct Fixture {
  luabind::State lua;
  Fixture() {
    BindEngine(lua);
    lua.Run(kPlainMaths, "plain");
    lua.Run(
        "E = CS.Engine\n"
        "q = E.Quaternion.Euler(10, 20, 30); v = E.Vector3(1, 2, 3); w = E.Vector3(4, 5, 6)\n"
        "pq = {x = q.x, y = q.y, z = q.z, w = q.w}; pv = {x = 1, y = 2, z = 3}; pw = {x = 4, y = 5, z = 6}",
        "values");
  }
  // Compiles `body` (an expression giving a number, run kCalls times) into global `run`.
  void Loop(const std::string& body) {
    lua.Run("function run() local s = 0 for i = 1, " + std::to_string(kCalls) + " do s = s + " + body +
                " end return s end",
            "bench");
  }
  void Measure(benchmark::State& state) {
    auto run = lua.Globals().Get<std::function<double()>>("run");
    for (auto _ : state) benchmark::DoNotOptimize(run());
    state.SetItemsProcessed(state.iterations() * kCalls);
  }
};

void BM_QuaternionTimesVector3_Bound(benchmark::State& state) {
  Fixture f;
  f.Loop("(q * v).x");
  f.Measure(state);
}
void BM_QuaternionTimesVector3_PlainLua(benchmark::State& state) {
  Fixture f;
  f.Loop("P.Rotate(pq, pv).x");
  f.Measure(state);
}
void BM_Vector3Add_Bound(benchmark::State& state) {
  Fixture f;
  f.Loop("(v + w).x");
  f.Measure(state);
}
void BM_Vector3Add_PlainLua(benchmark::State& state) {
  Fixture f;
  f.Loop("P.Add(pv, pw).x");
  f.Measure(state);
}
void BM_Vector3Dot_Bound(benchmark::State& state) {
  Fixture f;
  f.Loop("E.Vector3.Dot(v, w)");
  f.Measure(state);
}
void BM_Vector3Dot_PlainLua(benchmark::State& state) {
  Fixture f;
  f.Loop("P.Dot(pv, pw)");
  f.Measure(state);
}
void BM_Vector3Magnitude_Bound(benchmark::State& state) {
  Fixture f;
  f.Loop("v.magnitude");
  f.Measure(state);
}
void BM_Vector3Magnitude_PlainLua(benchmark::State& state) {
  Fixture f;
  f.Loop("P.Magnitude(pv)");
  f.Measure(state);
}

BENCHMARK(BM_QuaternionTimesVector3_Bound);
BENCHMARK(BM_QuaternionTimesVector3_PlainLua);
BENCHMARK(BM_Vector3Add_Bound);
BENCHMARK(BM_Vector3Add_PlainLua);
BENCHMARK(BM_Vector3Dot_Bound);
BENCHMARK(BM_Vector3Dot_PlainLua);
BENCHMARK(BM_Vector3Magnitude_Bound);
BENCHMARK(BM_Vector3Magnitude_PlainLua);

}  // namespace
