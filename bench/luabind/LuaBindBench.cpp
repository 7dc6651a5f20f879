// Cost of bound calls against hand-written lua_CFunctions doing the same work: a static method
// with two numbers, an instance method, an instance field read. Each iteration runs a Lua loop
// of kCalls calls; items/s is calls per second.

#include <cstring>

#include <benchmark/benchmark.h>

#include "luabind/State.h"

namespace {

constexpr int kCalls = 1000;

struct Meter {
  double value = 1.5;
  double Add(double d) { return value + d; }
  double Value() const { return value; }
};

// The same object bound without properties: method lookups need no __index call.
struct Gauge : Meter {};

struct MathLib {
  static double Add(double a, double b) { return a + b; }
};

int PlainAdd(lua_State* L) {
  lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
  return 1;
}

int PlainMeterAdd(lua_State* L) {
  auto* m = static_cast<Meter*>(lua_touserdata(L, 1));
  if (!m) return luaL_error(L, "Meter expected");
  lua_pushnumber(L, m->Add(luaL_checknumber(L, 2)));
  return 1;
}

int PlainMeterIndex(lua_State* L) {
  auto* m = static_cast<Meter*>(lua_touserdata(L, 1));
  if (!m) return luaL_error(L, "Meter expected");
  lua_pushnumber(L, m->Value());
  return 1;
}

// What a hand-written __index must do at least: tell the field by its key.
int PlainMeterKeyedIndex(lua_State* L) {
  auto* m = static_cast<Meter*>(lua_touserdata(L, 1));
  const char* key = lua_tostring(L, 2);
  if (!m || !key) return luaL_error(L, "Meter expected");
  if (std::strcmp(key, "value") != 0) return 0;
  lua_pushnumber(L, m->Value());
  return 1;
}

// A state with the bound classes under CS and plain equivalents: global P (a table holding
// PlainAdd) and plain(), a factory of plain userdata Meters whose methods are plain functions.
struct Fixture {
  luabind::State lua;
  enum Index { kMethodTable, kFieldOnly, kFieldByKey };
  explicit Fixture(Index index) {
    lua.Class<MathLib>("Bench.Math").StaticMethod("Add", &MathLib::Add);
    lua.Class<Meter>("Bench.Meter")
        .Constructor<>()
        .Method("Add", &Meter::Add)
        .Property("value", &Meter::Value);
    lua.Class<Gauge>("Bench.Gauge").Constructor<>().Method("Add", [](Gauge& g, double d) {
      return g.Add(d);
    });
    lua_State* L = lua.L();
    lua_newtable(L);
    lua_pushcfunction(L, PlainAdd);
    lua_setfield(L, -2, "Add");
    lua_setglobal(L, "P");
    new (lua_newuserdatauv(L, sizeof(Meter), 0)) Meter();
    lua_newtable(L);
    if (index == kFieldOnly) {
      lua_pushcfunction(L, PlainMeterIndex);
    } else if (index == kFieldByKey) {
      lua_pushcfunction(L, PlainMeterKeyedIndex);
    } else {
      lua_newtable(L);
      lua_pushcfunction(L, PlainMeterAdd);
      lua_setfield(L, -2, "Add");
    }
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "plainMeter");
  }
  // Compiles `body` (run kCalls times with `i` the counter) into global `run`.
  void Loop(const std::string& setup, const std::string& body) {
    lua.Run(setup + "\nfunction run() local s = 0 for i = 1, " + std::to_string(kCalls) + " do s = s + " +
                body + " end return s end",
            "bench");
  }
  void Measure(benchmark::State& state) {
    auto run = lua.Globals().Get<std::function<double()>>("run");
    for (auto _ : state) benchmark::DoNotOptimize(run());
    state.SetItemsProcessed(state.iterations() * kCalls);
  }
};

void BM_StaticCall_Plain(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local M = P", "M.Add(i, 2.5)");
  f.Measure(state);
}
void BM_StaticCall_Bound(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local M = CS.Bench.Math", "M.Add(i, 2.5)");
  f.Measure(state);
}
void BM_MethodCall_Plain(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local m = plainMeter", "m:Add(i)");
  f.Measure(state);
}
void BM_MethodCall_Bound(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local m = CS.Bench.Gauge()", "m:Add(i)");
  f.Measure(state);
}
void BM_MethodCall_BoundClassWithProperties(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local m = CS.Bench.Meter()", "m:Add(i)");
  f.Measure(state);
}
void BM_FieldRead_Plain(benchmark::State& state) {
  Fixture f(Fixture::kFieldOnly);
  f.Loop("local m = plainMeter", "m.value");
  f.Measure(state);
}
void BM_FieldRead_PlainKeyed(benchmark::State& state) {
  Fixture f(Fixture::kFieldByKey);
  f.Loop("local m = plainMeter", "m.value");
  f.Measure(state);
}
void BM_FieldRead_Bound(benchmark::State& state) {
  Fixture f(Fixture::kMethodTable);
  f.Loop("local m = CS.Bench.Meter()", "m.value");
  f.Measure(state);
}

BENCHMARK(BM_StaticCall_Plain);
BENCHMARK(BM_StaticCall_Bound);
BENCHMARK(BM_MethodCall_Plain);
BENCHMARK(BM_MethodCall_Bound);
BENCHMARK(BM_MethodCall_BoundClassWithProperties);
BENCHMARK(BM_FieldRead_Plain);
BENCHMARK(BM_FieldRead_PlainKeyed);
BENCHMARK(BM_FieldRead_Bound);

}  // namespace
