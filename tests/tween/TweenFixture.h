#pragma once
// Shared by the tween tests: frames stepped by hand on the global controller, which is
// emptied after each test, and linear tweens of a float.

#include <gtest/gtest.h>

#include "tween/Tweens.h"

namespace tweentest {

class TweenFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    auto& c = tween::Controller::Instance();
    c.KillAll();
    c.Advance(0, 0);
    c.SetTimeScale(1);
  }
  float value = 0;
  std::shared_ptr<tween::FloatTween> Linear(float end, float seconds) {
    auto t = tween::To<float>([this] { return value; }, [this](float v) { value = v; }, end, seconds);
    t->SetEase(tween::Ease::Linear);
    return t;
  }

  // `n` frames of `seconds` each, on both clocks.
  static void Step(float seconds, int n = 1) {
    for (int i = 0; i < n; ++i) tween::Controller::Instance().Advance(seconds, seconds);
  }
};

}  // namespace tweentest
