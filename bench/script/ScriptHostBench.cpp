// The script host's start-up costs. `require` of a 10 KB module from its script bundle (key
// rule, zip entry read, compile, run) against luaL_loadbuffer of the same source from memory
// (the floor: compile only; also compile and run). LuaManager::Initialize with the 27 initial
// bundles, and how opening every bundle of the manifest grows with their number.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "common/CommonConfigs.h"
#include "engine/Application.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "luabind/State.h"
#include "pack/ScriptPacker.h"
#include "script/HostBindings.h"
#include "script/LuaManager.h"
#include "script/engine/EngineBindings.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kBigModule = "game/timetable";

// About 10 KB of Lua: a module table with many small functions.
std::string BigModuleSource() {
  std::string source = "local M = {}\n";
  for (int i = 0; source.size() < 10 * 1024; ++i) {
    const std::string n = std::to_string(i);
    source += "function M.leg" + n + "(from, to, speed)\n  local d = (to - from) * " + n +
              "\n  if speed > 0 then return d / speed end\n  return nil\nend\n";
  }
  return source + "return M\n";
}

void WriteSource(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The module path whose bundle key is `key` ("l_base_baseclass" -> "base/baseclass").
std::string ModuleOfKey(std::string key) {
  key = key.substr(2);
  for (char& c : key)
    if (c == '_') c = '/';
  return key;
}

// A packaged script set in a temp folder: main, the other initial modules, the 10 KB module and
// filler modules up to `bundles` bundles in all. Built once per size.
fs::path ScriptSet(size_t bundles) {
  // Removes the sets when the program ends.
  static struct Sets : std::map<size_t, fs::path> {
    ~Sets() {
      for (const auto& [n, path] : *this) fs::remove_all(path);
    }
  } sets;
  if (auto it = sets.find(bundles); it != sets.end()) return it->second;
  const fs::path root = fs::temp_directory_path() /
                        ("velmora-scriptbench-" + std::to_string(::getpid()) + "-" + std::to_string(bundles));
  fs::remove_all(root);
  const fs::path src = root / "src";
  WriteSource(src / "main.lua",
              "require 'global'\nlocal helpers = require 'utils/utils'\n"
              "function Main() Started = helpers.ready end\nfunction GetContainer() return nil end\n"
              "function MainUpdate() end\n");
  WriteSource(src / "utils/utils.lua", "return { ready = true }\n");
  size_t count = 0;
  for (const auto& key : LuaManager::initBundles) {
    const std::string module = ModuleOfKey(key);
    if (module != "main" && module != "utils/utils")
      WriteSource(src / (module + ".lua"), "local M = { name = '" + module + "' }\nreturn M\n");
    ++count;
  }
  if (count < bundles) {
    WriteSource(src / (std::string(kBigModule) + ".lua"), BigModuleSource());
    ++count;
  }
  for (size_t i = 0; count < bundles; ++i, ++count)
    WriteSource(src / ("filler/module" + std::to_string(i) + ".lua"),
                "return { index = " + std::to_string(i) + " }\n");
  pack::ScriptPacker::Pack(src, root / "packaged", {});
  sets.emplace(bundles, root);
  return root;
}

void UseScriptSet(const fs::path& root) {
  engine::Application::SetFolders(
      {(root / "packaged").string(), (root / "persistent").string(), (root / "data").string()});
  CommonConfigs::isABEncrypt = true;
  LuaManager::bindClasses = [](luabind::State& lua) {
    BindEngine(lua);
    BindScriptHost(lua);
  };
}

void StopHost() {
  LuaManager::ResetForTests();
  engine::ContentBundle::CloseAll(true);
}

// require of the 10 KB module from its bundle; package.loaded is cleared so every call loads.
void BM_RequireFromBundle(benchmark::State& state) {
  UseScriptSet(ScriptSet(100));
  CommonConfigs::isUseLocal = true;  // every bundle of the set is open
  LuaManager::Initialize();
  lua_State* L = LuaManager::Env()->L();
  for (auto _ : state) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushnil(L);
    lua_setfield(L, -2, kBigModule);
    lua_pop(L, 2);
    lua_getglobal(L, "require");
    lua_pushstring(L, kBigModule);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigModuleSource().size()));
  StopHost();
  CommonConfigs::isUseLocal = false;
}
BENCHMARK(BM_RequireFromBundle)->Unit(benchmark::kMicrosecond);

void LoadFromMemory(benchmark::State& state, bool run) {
  const std::string source = BigModuleSource();
  luabind::State lua;
  lua_State* L = lua.L();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, source.data(), source.size(), "=timetable.bytes") != LUA_OK ||
        (run && lua_pcall(L, 0, 1, 0) != LUA_OK)) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.size()));
}

void BM_LoadBufferFromMemory(benchmark::State& state) {
  LoadFromMemory(state, false);
}
BENCHMARK(BM_LoadBufferFromMemory)->Unit(benchmark::kMicrosecond);

void BM_LoadBufferAndRunFromMemory(benchmark::State& state) {
  LoadFromMemory(state, true);
}
BENCHMARK(BM_LoadBufferAndRunFromMemory)->Unit(benchmark::kMicrosecond);

// The start step as the main host runs it: state, bindings, the 27 initial bundles, require
// 'main' and Main().
void BM_InitializeWithInitialBundles(benchmark::State& state) {
  UseScriptSet(ScriptSet(LuaManager::initBundles.size()));
  CommonConfigs::isUseLocal = false;
  for (auto _ : state) {
    LuaManager::Initialize();
    state.PauseTiming();
    if (LuaManager::zipMap.size() != LuaManager::initBundles.size())
      state.SkipWithError("initial bundles missing");
    StopHost();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitializeWithInitialBundles)->Unit(benchmark::kMicrosecond);

// Initialize when the manifest is larger: it still opens only the 27 initial bundles.
void BM_InitializeWithLargerManifest(benchmark::State& state) {
  UseScriptSet(ScriptSet(static_cast<size_t>(state.range(0))));
  CommonConfigs::isUseLocal = false;
  for (auto _ : state) {
    LuaManager::Initialize();
    state.PauseTiming();
    StopHost();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InitializeWithLargerManifest)->Arg(27)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);

// UpdateLuaBundles with N bundles in the manifest: closes every bundle and opens all N.
void BM_UpdateLuaBundles(benchmark::State& state) {
  const size_t bundles = static_cast<size_t>(state.range(0));
  UseScriptSet(ScriptSet(bundles));
  CommonConfigs::isUseLocal = false;
  LuaManager::Initialize();
  for (auto _ : state) {
    LuaManager::UpdateLuaBundles();
    if (LuaManager::zipMap.size() != bundles) state.SkipWithError("bundles missing");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * bundles));
  state.SetComplexityN(state.range(0));
  StopHost();
}
BENCHMARK(BM_UpdateLuaBundles)
    ->Arg(27)
    ->Arg(100)
    ->Arg(300)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

// Initialize with isUseLocal set: the start opens every bundle of the manifest.
void BM_InitializeOpeningAllBundles(benchmark::State& state) {
  UseScriptSet(ScriptSet(static_cast<size_t>(state.range(0))));
  CommonConfigs::isUseLocal = true;
  for (auto _ : state) {
    LuaManager::Initialize();
    state.PauseTiming();
    StopHost();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  CommonConfigs::isUseLocal = false;
}
BENCHMARK(BM_InitializeOpeningAllBundles)
    ->Arg(27)
    ->Arg(100)
    ->Arg(300)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
