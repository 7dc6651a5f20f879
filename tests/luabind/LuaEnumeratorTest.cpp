// Script objects stepped from C++ through the enumerator protocol.

#include "support/LuaTest.h"

namespace {

// Passes script tables to C++ as enumerators and steps them from the host. A script calls Start on
// the fixture's runner, which moves the enumerator into the started vector; the test then takes it
// from there, calls MoveNext, and reads Current after a step that returned true.
struct Runner {
  std::vector<luabind::LuaEnumerator> started;
};

class LuaEnumeratorTest : public testsupport::LuaTest {
 protected:
  void SetUp() override {
    lua.Class<Runner>("Runner")
        .StaticProperty("instance", [this] { return &runner; })
        .Method("Start", [](Runner& r, luabind::LuaEnumerator e) { r.started.push_back(std::move(e)); });
    // Countdown keeps n for Reset and counts in left. Current is set before left is lowered, so
    // Countdown(3) yields 3, 2, 1.
    Run(R"(
      function Countdown(n)
        local e = {left = n}
        function e:MoveNext() if self.left == 0 then return false end; self.Current = self.left; self.left = self.left - 1; return true end
        function e:Reset() self.left = n end
        return e
      end
    )");
  }
  Runner runner;
};

TEST_F(LuaEnumeratorTest, StepsATableThroughMoveNextAndCurrent) {
  Run("CS.Runner.instance:Start(Countdown(3))");
  ASSERT_EQ(runner.started.size(), 1u);
  auto& e = runner.started[0];
  std::vector<int> seen;
  while (e.MoveNext()) seen.push_back(e.Current().As<int>());
  EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
  // Reset works on an exhausted enumerator: left returns to 3 and the next step yields 3 again.
  e.Reset();
  EXPECT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current().As<int>(), 3);
}

// A Current that is a function is called and its result used; a table without Reset makes Reset do
// nothing.
TEST_F(LuaEnumeratorTest, CurrentMayBeAFunctionAndResetIsOptional) {
  Run("CS.Runner.instance:Start({MoveNext = function() return true end, Current = function(self) return "
      "'wait' end})");
  auto& e = runner.started.at(0);
  EXPECT_TRUE(e.MoveNext());
  EXPECT_TRUE(e.Current().Is<std::string>());
  EXPECT_FALSE(e.Current().Is<double>());
  EXPECT_EQ(e.Current().As<std::string>(), "wait");
  EXPECT_NO_THROW(e.Reset());
  // This push may reallocate the vector, so e must not be used after it; the second enumerator is
  // reached by index.
  Run("CS.Runner.instance:Start({MoveNext = function() return false end})");
  EXPECT_FALSE(runner.started.at(1).MoveNext());
  EXPECT_TRUE(runner.started.at(1).Current().IsNil());
}

TEST_F(LuaEnumeratorTest, ScriptErrorInAStepThrows) {
  Run("CS.Runner.instance:Start({MoveNext = function() error('stuck') end})");
  try {
    runner.started.at(0).MoveNext();
    FAIL() << "no error";
  } catch (const luabind::Error& e) {
    EXPECT_STREQ(e.what(), "test:1: stuck");
    EXPECT_NE(e.Traceback().find("stack traceback"), std::string::npos);
  }
  // The argument is refused during conversion, before the body of Start can store anything.
  EXPECT_EQ(ErrorOf("CS.Runner.instance:Start(5)"),
            "test:1: bad argument #1 to 'Runner.Start' (enumerator table expected, got number)");
}

}  // namespace
