// The shared Lua state of the sproto fuzz targets.

#include "FuzzLua.h"

#include <cstdio>
#include <cstdlib>

#include "sproto/CoreModule.h"

namespace sproto::fuzz {

lua_State* State(const char* chunk) {
  static lua_State* L = nullptr;
  if (L) return L;
  // dumpproto writes to stdout; the fuzzer's own report goes to stderr.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  L = luaL_newstate();
  luaL_openlibs(L);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, luaopen_sproto_core);
  lua_setfield(L, -2, "sproto.core");
  lua_pop(L, 1);
  if (luaL_dostring(L, chunk) != LUA_OK) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  return L;
}

void Call(lua_State* L, const char* name, const uint8_t* data, size_t size, int extra) {
  lua_getglobal(L, name);
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  lua_rotate(L, -2 - extra, 2);
  if (lua_pcall(L, 1 + extra, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "check failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
}

}  // namespace sproto::fuzz
