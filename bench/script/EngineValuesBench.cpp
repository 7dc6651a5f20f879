// Cost of the engine's value maths called from Lua: a quaternion rotating a vector, vector
// addition, a static Dot and a property read, each against the same arithmetic written in
// plain Lua on tables. Each iteration runs a Lua loop of kCalls operations; items/s is
// operations per second.

#include <string>

#include <benchmark/benchmark.h>

#include "luabind/State.h"
#include "script/engine/EngineBindings.h"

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

// Each case is the Lua expression the loop sums.
void BM_EngineValues(benchmark::State& state, const std::string& expression) {
  Fixture f;
  f.Loop(expression);
  f.Measure(state);
}

BENCHMARK_CAPTURE(BM_EngineValues, QuaternionTimesVector3_Bound, "(q * v).x");
BENCHMARK_CAPTURE(BM_EngineValues, QuaternionTimesVector3_PlainLua, "P.Rotate(pq, pv).x");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Add_Bound, "(v + w).x");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Add_PlainLua, "P.Add(pv, pw).x");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Dot_Bound, "E.Vector3.Dot(v, w)");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Dot_PlainLua, "P.Dot(pv, pw)");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Magnitude_Bound, "v.magnitude");
BENCHMARK_CAPTURE(BM_EngineValues, Vector3Magnitude_PlainLua, "P.Magnitude(pv)");

}  // namespace
