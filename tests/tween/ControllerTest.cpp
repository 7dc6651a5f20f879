// The controller: time scales, unscaled tweens, look-ups and controls by id and target, and
// the runner component that advances it in the engine's frame loop.

#include <algorithm>

#include "TweenFixture.h"
#include "engine/Player.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "tween/Shortcuts.h"
#include "tween/TweenRunner.h"
#include "tween/Tweens.h"

using namespace tween;

namespace {

using ControllerTest = tweentest::TweenFixture;

// Advance takes the game's delta first and the real delta second. A tween moves by one of them,
// multiplied by the controller's scale and by its own.
TEST_F(ControllerTest, TimeScalesAndUnscaledTweens) {
  float real = 0;
  auto scaled = Linear(10, 1);
  auto unscaled = To<float>([&] { return real; }, [&](float v) { real = v; }, 10, 1);
  unscaled->SetEase(Ease::Linear).SetUnscaled(true);
  Controller::Instance().Advance(0, 0.25f);  // the game is paused: no game time passes
  EXPECT_EQ(value, 0);
  EXPECT_FLOAT_EQ(real, 2.5f);
  // The controller's scale reaches both kinds: 0.125 s counts as 0.25 s, taking the scaled tween
  // from 0 to 2.5 and the unscaled one from 2.5 to 5.
  Controller::Instance().SetTimeScale(2);
  Controller::Instance().Advance(0.125f, 0.125f);
  EXPECT_FLOAT_EQ(value, 2.5f);
  EXPECT_FLOAT_EQ(real, 5);
  // The two scales multiply: 0.25 s * 2 * 0.5 leaves 0.25 s, so value rises by 2.5 to 5.
  scaled->SetTimeScale(0.5f);
  Controller::Instance().Advance(0.25f, 0);
  EXPECT_FLOAT_EQ(value, 5);
  EXPECT_THROW(Controller::Instance().SetTimeScale(-1), std::invalid_argument);
}

// a carries both the id and the target, b just the id and c just the target, so each look-up finds
// two and the counts show which pair was reached.
TEST_F(ControllerTest, LookUpsAndControlsByIdAndTarget) {
  int key = 0;
  auto a = Linear(1, 1);
  a->SetId("coins").SetTarget(&key);
  auto b = Linear(1, 1);
  b->SetId("coins");
  auto c = Linear(1, 1);
  c->SetTarget(&key);
  auto& ctl = Controller::Instance();
  EXPECT_EQ(ctl.TweensById("coins").size(), 2u);
  EXPECT_EQ(ctl.TweensByTarget(&key).size(), 2u);
  EXPECT_EQ(ctl.PlayingCount(), 3);
  EXPECT_EQ(ctl.Pause("coins"), 2);
  EXPECT_EQ(ctl.PlayingCount(), 1);
  EXPECT_EQ(ctl.ActiveCount(), 3);
  EXPECT_EQ(ctl.Resume("coins"), 2);
  EXPECT_EQ(ctl.KillTarget(&key), 2);
  EXPECT_TRUE(a->IsKilled() && c->IsKilled() && !b->IsKilled());
  EXPECT_EQ(ctl.Kill("coins"), 1);
  EXPECT_EQ(ctl.Kill("coins"), 0) << "killed tweens are never reached again";
  EXPECT_EQ(ctl.PlayingCount(), 0);
  // The returned handle is dropped at once, yet PauseAll still finds the tween, so the controller
  // itself keeps it alive.
  Linear(1, 1);
  EXPECT_EQ(ctl.PauseAll(), 1);
  EXPECT_EQ(ctl.PlayingCount(), 0);
  EXPECT_EQ(ctl.ResumeAll(), 1);
  EXPECT_EQ(ctl.KillAll(true), 1);
  EXPECT_FLOAT_EQ(value, 1) << "kill with complete";
}

// A tween made while the controller is advancing must not receive that frame's time: it stands at
// 0 after the step that created it, not at 0.25.
TEST_F(ControllerTest, TweensMadeInACallbackStartNextFrame) {
  std::shared_ptr<FloatTween> later;
  auto first = Linear(1, 0.25f);
  first->OnComplete([&] { later = Linear(2, 1); });
  Step(0.25f);
  ASSERT_TRUE(later);
  EXPECT_EQ(later->LoopTime(), 0);
  Step(0.25f);
  EXPECT_FLOAT_EQ(later->LoopTime(), 0.25f);
}

// The world and the engine's time scale are global, so both are put back after a test; otherwise a
// test that stops the game clock would leave it stopped for the next.
class RunnerTest : public tweentest::TweenFixture {
 protected:
  void SetUp() override { engine::World::Get().Reset(); }
  void TearDown() override {
    TweenFixture::TearDown();
    engine::World::Get().Reset();
    engine::Time::timeScale = 1;
  }
};

TEST_F(RunnerTest, TheFrameLoopRunsTweensOnGameTimeAndTransformShortcutsDieWithTheirObject) {
  engine::Player player{engine::Player::Settings{4}};  // 0.25 s frames
  TweenRunner::Ensure();
  TweenRunner::Ensure();
  auto object = engine::SceneObject::Create("train");
  engine::Transform& t = object->transform();
  auto move = Move(t, {8, 0, 0}, 1);
  move->SetEase(Ease::Linear);
  auto scale = Scale(t, {3, 3, 3}, 1);
  scale->SetEase(Ease::Linear).SetUnscaled(true);
  player.Step();  // the runner starts
  player.Step();
  const float x = t.Position().x;
  EXPECT_GT(x, 0);
  // A zero scale makes the game delta 0 while real time runs on. LocalScale goes from 1 to 3, so a
  // value above 1.5 means over a quarter of its second has passed.
  engine::Time::timeScale = 0;
  player.Step();
  EXPECT_FLOAT_EQ(t.Position().x, x) << "game time stands still";
  EXPECT_GT(t.LocalScale().x, 1.5f) << "the unscaled tween goes on";
  EXPECT_EQ(Controller::Instance().TweensByTarget(&t).size(), 2u);
  int kills = 0;
  move->OnKill([&] { ++kills; });
  engine::SceneObject::Destroy(object.get());
  object.reset();
  player.Step();
  player.Step();
  EXPECT_EQ(kills, 1);
  EXPECT_TRUE(scale->IsKilled());
}

TEST_F(RunnerTest, PathsFollowWaypointsAndFaceAhead) {
  auto object = engine::SceneObject::Create("train");
  engine::Transform& t = object->transform();
  // The start is not among the waypoints: the path begins at the transform's position, the origin,
  // so the two legs of 4 units take 1 s each.
  auto path = MovePath(t, {{0, 0, 4}, {4, 0, 4}}, 2, PathKind::Linear, 0.01f);
  path->SetEase(Ease::Linear);
  Step(0.5f);
  EXPECT_NEAR(t.Position().z, 2, 1e-4);
  EXPECT_NEAR(t.Rotation().Rotate({0, 0, 1}).z, 1, 1e-3) << "faces +z along the first leg";
  Step(1);
  EXPECT_NEAR(t.Position().x, 2, 1e-4);
  EXPECT_NEAR(t.Rotation().Rotate({0, 0, 1}).x, 1, 1e-3) << "faces +x along the second";
  Step(0.5f);
  EXPECT_NEAR(t.Position().x, 4, 1e-4);
  EXPECT_NEAR(t.Position().z, 4, 1e-4);

  auto curve = Path([&] { return t.Position(); }, [&](engine::Vector3 p) { t.SetPosition(p); },
                    {{4, 0, 0}, {8, 0, 4}}, 1, PathKind::CatmullRom);
  // The path reads its start value when it starts, so PointAt needs this step first.
  Step(0.25f);
  // Catmull-Rom passes through its waypoints.
  float nearest = 1e9f;
  // The share at which the curve meets the waypoint is not assumed: 1001 evenly spaced shares are
  // tried and the smallest distance is kept.
  for (int i = 0; i <= 1000; ++i)
    nearest =
        std::min(nearest, (curve->PointAt(static_cast<float>(i) / 1000) - engine::Vector3{4, 0, 0}).Length());
  EXPECT_LT(nearest, 0.02f);
  EXPECT_NEAR(curve->PointAt(1).x, 8, 1e-4);
  EXPECT_NEAR(curve->PointAt(1).z, 4, 1e-4);
  EXPECT_NEAR(curve->PointAt(0).z, 4, 1e-4) << "it starts where the transform was";
  EXPECT_THROW(Path([] { return engine::Vector3{}; }, [](engine::Vector3) {}, {}, 1), std::invalid_argument);
  auto unstarted = Path([] { return engine::Vector3{}; }, [](engine::Vector3) {}, {{1, 0, 0}}, 1);
  EXPECT_THROW(unstarted->PointAt(0.5f), std::logic_error)
      << "the path begins where the value is at the start";
}

}  // namespace
