// CS.Engine.Profiler: spans a script opens and closes, or a function it wraps, show in the
// trace inside the hook that ran them; spans left open end with the hook, and a misuse raises
// a clear error.

#include <algorithm>
#include <string>

#include "engine/Trace.h"
#include "script/LuaManager.h"
#include "script/engine/EngineBindings.h"
#include "support/LuaTest.h"

namespace {

using engine::Trace;

class ProfilerBindingsTest : public testsupport::LuaTest {
 protected:
  ProfilerBindingsTest() { BindEngine(lua); }
  void TearDown() override {
    if (Trace::On()) Trace::Stop();
    LuaTest::TearDown();
  }

  // The spans of the one track, by name.
  static const Trace::Event& Span(const std::vector<Trace::Track>& tracks, const std::string& name) {
    const auto& events = tracks.at(0).events;
    auto it = std::find_if(events.begin(), events.end(), [&](const auto& e) { return name == e.name; });
    if (it == events.end()) throw std::runtime_error("no span " + name);
    return *it;
  }
  static bool Inside(const Trace::Event& inner, const Trace::Event& outer) {
    return inner.start >= outer.start && inner.start + inner.duration <= outer.start + outer.duration;
  }
};

TEST_F(ProfilerBindingsTest, ScriptSpansNestUnderTheirHook) {
  Run(R"(
    P = CS.Engine.Profiler
    double = P.Wrap('double', function(a, b) return a * 2, b end)
    function MainUpdate()
      P.Begin('route planning')
      local x, y = double(21, 'kept')
      assert(x == 42 and y == 'kept')
      P.End()
      P.Begin('left open')
    end
  )");
  Trace::Start();
  LuaManager::RunHook("MainUpdate", [this] { Run("MainUpdate()"); });
  const auto tracks = Trace::Stop();
  ASSERT_EQ(tracks.size(), 1u);
  const auto& hook = Span(tracks, "MainUpdate");
  EXPECT_TRUE(Inside(Span(tracks, "route planning"), hook));
  EXPECT_TRUE(Inside(Span(tracks, "double"), Span(tracks, "route planning")));
  EXPECT_TRUE(Inside(Span(tracks, "left open"), hook));
  EXPECT_EQ(tracks[0].events.size(), 4u);
}

TEST_F(ProfilerBindingsTest, CallsOutsideATraceDoNothingAndMisuseIsAnError) {
  Run("CS.Engine.Profiler.End() CS.Engine.Profiler.Begin('x') CS.Engine.Profiler.End()");
  EXPECT_EQ(Eval<int>("CS.Engine.Profiler.Wrap('f', function() return 5 end)()"), 5);
  EXPECT_NE(ErrorOf("CS.Engine.Profiler.Wrap('f', 3)").find("Profiler.Wrap needs a name and a function"),
            std::string::npos);
  EXPECT_NE(ErrorOf("CS.Engine.Profiler.Begin()"), "");
  // An error inside a wrapped function leaves its span to the hook, which ends it.
  Run("failing = CS.Engine.Profiler.Wrap('failing', function() error('broken') end)");
  Trace::Start();
  LuaManager::RunHook("MainUpdate",
                      [this] { EXPECT_NE(ErrorOf("failing()").find("broken"), std::string::npos); });
  const auto tracks = Trace::Stop();
  EXPECT_TRUE(Inside(Span(tracks, "failing"), Span(tracks, "MainUpdate")));
}

}  // namespace
