// The stack checks and the raising pair that luabind and the sproto core share.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "luabind/Guard.h"

namespace {

struct LuaFixture : ::testing::Test {
  lua_State* L = luaL_newstate();
  ~LuaFixture() override { lua_close(L); }
};

using GuardTest = LuaFixture;

TEST_F(GuardTest, AMarkComparesTheTopWithWhatWasPushedSinceIt) {
  lua_pushinteger(L, 1);
  const luabind::StackMark mark(L);
  EXPECT_TRUE(mark.Holds(L));
  lua_pushinteger(L, 2);
  lua_pushinteger(L, 3);
  EXPECT_TRUE(mark.Holds(L, 2));
  EXPECT_FALSE(mark.Holds(L));
  lua_pop(L, 3);
  EXPECT_TRUE(mark.Holds(L, -1));
}

// A scope left by an exception is not a return: its guard must not fire (in debug builds
// it would abort here).
TEST_F(GuardTest, AGuardLeftByAnExceptionDoesNotCheck) {
  EXPECT_THROW(
      {
        luabind::StackGuard guard(L);
        lua_pushinteger(L, 1);
        throw std::runtime_error("failed half way");
      },
      std::runtime_error);
  lua_settop(L, 0);
  {
    luabind::StackGuard guard(L, 1);
    lua_pushinteger(L, 1);
  }
  EXPECT_EQ(lua_gettop(L), 1);
}

int FailingBody(lua_State* L) {
  if (lua_toboolean(L, 1)) return luabind::PushRaise(L, "no such thing");
  lua_pushliteral(L, "fine");
  return 1;
}

TEST_F(GuardTest, RaisingTurnsAPushedMessageIntoAnErrorAtTheCallersLine) {
  lua_register(L, "body", luabind::Raising<FailingBody>);
  ASSERT_EQ(luaL_loadstring(L, "return body(false)"), LUA_OK);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "fine");
  lua_pop(L, 1);
  const std::string chunk = "\n  body(true)";
  ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "=chunk"), LUA_OK);
  ASSERT_EQ(lua_pcall(L, 0, 0, 0), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "chunk:2: no such thing");
}

}  // namespace
