#pragma once
// The fixture of tests that run Lua: a state, snippets run in it, the message of a script
// error, and a check at the end of each test that the Lua stack is balanced. Fixtures that
// bind a subsystem derive from it and bind in their constructor or SetUp; one that needs a
// fixture of its own folder as well puts the Lua pieces on top of it with LuaFixture<Base>.

#include <string>

#include <gtest/gtest.h>

#include "luabind/State.h"

namespace testsupport {

template <class Base = ::testing::Test>
class LuaFixture : public Base {
 protected:
  void TearDown() override {
    EXPECT_EQ(lua_gettop(lua.L()), 0) << "test left values on the Lua stack";
    Base::TearDown();
  }

  template <class R = void>
  R Run(const std::string& code) {
    return lua.template Run<R>(code, "test");
  }
  template <class R>
  R Eval(const std::string& expression) {
    return lua.template Run<R>("return " + expression, "test");
  }
  // The message of the script error that `code` raises ("" when it raises none).
  std::string ErrorOf(const std::string& code) {
    try {
      lua.Run(code, "test");
    } catch (const luabind::Error& e) {
      return e.what();
    }
    return "";
  }

  luabind::State lua;
};

class LuaTest : public LuaFixture<> {};

}  // namespace testsupport
