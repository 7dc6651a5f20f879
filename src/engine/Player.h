#pragma once
// The frame loop that owns the main thread. One frame, in order: advance the clocks and run
// the frame-start hooks (input); finish scene switches; start new components; frame steps in
// scene order; resume routines waiting for a frame, seconds, a condition or an operation; late
// frame steps; render; resume end-of-frame routines; destroy what was destroyed. An unpaced run
// then waits for the background work the frame started (see PendingWork).

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Player {
 public:
  struct Settings {
    double fps = 60;        // the fixed frame rate of headless runs, and the pace of realtime runs
    bool realtime = false;  // pace frames to the wall clock and measure real deltas
    // Unpaced: the background work that takes turns runs one piece at a time after each frame
    // (PendingWork::SetUnpaced), which a game's run wants and a test that waits for background
    // work within a frame cannot have.
    bool backgroundInTurns = false;
  };

  explicit Player(Settings settings);
  ~Player();

  // Called at the start of every frame with the frame number (from 1).
  void AddFrameStartHook(std::function<void(int64_t)> hook);
  void AddRenderHook(std::function<void()> hook);

  void Step();
  // Steps until the application quits or `maxFrames` frames have run (-1: no limit), then
  // delivers the quit notifications. Returns the number of frames run.
  int64_t Run(int64_t maxFrames = -1);

  // Delivers the pause (true) or resume (false) notification to every component.
  void SetPaused(bool paused);
  bool Paused() const { return paused_; }
  void DeliverQuit();

 private:
  void AdvanceClocks();
  void FinishBackgroundWork();

  Settings settings_;
  bool paused_ = false;
  bool quitDelivered_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastFrame_;
  std::vector<std::function<void(int64_t)>> frameStartHooks_;
  std::vector<std::function<void()>> renderHooks_;
};

}  // namespace engine
