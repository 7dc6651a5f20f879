// The F3 panel's figures: each frame's time and the last frame's spans by time of their own,
// read from the frame trace it runs for itself, or from a trace the run already writes.

#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Trace.h"
#include "ui/FrameStatsPanel.h"

namespace {

using engine::TraceSpan;
using ui::FrameStatsPanel;
using namespace std::chrono_literals;

// A frame whose "frame steps" hold a "MainUpdate" of at least `updateMs` and whose render takes
// at least 1 ms.
void Frame(int64_t number, int updateMs) {
  TraceSpan frame("frame", number);
  {
    TraceSpan steps("frame steps");
    TraceSpan update("MainUpdate");
    std::this_thread::sleep_for(std::chrono::milliseconds(updateMs));
  }
  TraceSpan render("render");
  std::this_thread::sleep_for(1ms);
}

TEST(FrameStatsPanelTest, ShowsEachFramesTimeAndTheLastFramesSpansByTimeOfTheirOwn) {
  ASSERT_FALSE(FrameStatsPanel::Shown());
  EXPECT_EQ(FrameStatsPanel::Drawn(), nullptr);
  FrameStatsPanel::Toggle();
  ASSERT_TRUE(engine::Trace::On()) << "the panel runs a trace of its own";
  FrameStatsPanel::Update();
  EXPECT_TRUE(FrameStatsPanel::FrameMs().empty());
  ASSERT_NE(FrameStatsPanel::Drawn(), nullptr);
  Frame(1, 2);
  FrameStatsPanel::Update();
  Frame(2, 25);
  FrameStatsPanel::Update();
  ASSERT_EQ(FrameStatsPanel::FrameMs().size(), 2u);
  EXPECT_GT(FrameStatsPanel::FrameMs()[1], FrameStatsPanel::FrameMs()[0]);
  const auto& top = FrameStatsPanel::TopSpans();
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].name, "MainUpdate");
  EXPECT_GE(top[0].ms, 25);
  std::set<std::string> others{top[1].name, top[2].name};
  EXPECT_EQ(others, (std::set<std::string>{"render", "frame steps"}));
  for (const auto& span : top) {
    if (span.name == "frame steps") {
      EXPECT_LT(span.ms, top[0].ms) << "the time of its own leaves out MainUpdate's";
    }
  }
  for (size_t i = 0; i < FrameStatsPanel::kFramesShown + 5; ++i) {
    Frame(static_cast<int64_t>(i + 3), 0);
    FrameStatsPanel::Update();
  }
  EXPECT_EQ(FrameStatsPanel::FrameMs().size(), FrameStatsPanel::kFramesShown);
  FrameStatsPanel::Toggle();
  EXPECT_FALSE(engine::Trace::On()) << "the panel's own trace ends with it";
  EXPECT_EQ(FrameStatsPanel::Drawn(), nullptr);
}

TEST(FrameStatsPanelTest, ARunsOwnTraceKeepsEverySpanThePanelReads) {
  engine::Trace::Start();
  FrameStatsPanel::Toggle();
  Frame(1, 0);
  FrameStatsPanel::Update();
  Frame(2, 0);
  FrameStatsPanel::Update();
  EXPECT_EQ(FrameStatsPanel::FrameMs().size(), 2u);
  FrameStatsPanel::Toggle();
  ASSERT_TRUE(engine::Trace::On());
  const auto tracks = engine::Trace::Stop();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].events.size(), 8u);
}

}  // namespace
