/*
 * Drives the program frame by frame on the thread that constructs the Player. The constructor
 * resets the global clocks in Time; Run then repeats Step until the application quits, fails or
 * reaches its frame limit. Step first advances the clocks, since the hooks and World phases after
 * it read them, and closes by waiting for background work when the run is not realtime.
 */
#include "engine/Player.h"

#include <stdexcept>
#include <thread>

#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/PendingWork.h"
#include "engine/Time.h"
#include "engine/Trace.h"
#include "engine/World.h"

namespace engine {

Player::Player(Settings settings) : settings_(settings) {
  // Written as a negated comparison so that NaN is refused too; AdvanceClocks and Run both divide
  // by fps.
  if (!(settings_.fps > 0)) throw std::invalid_argument("fps must be greater than 0");
  Dispatcher::SetMainThread();
  Trace::NameThread("main");
  start_ = lastFrame_ = std::chrono::steady_clock::now();
  Time::time = 0;
  Time::realtimeSinceStartup = 0;
  Time::frameCount = 0;
  PendingWork::SetUnpaced(!settings_.realtime, settings_.backgroundInTurns);
  PendingWork::SetFrame(0);
}

// Work waiting for its turn goes on once no player waits for it.
Player::~Player() {
  PendingWork::SetUnpaced(false);
}

// Hooks run in the order they were added. A hook must not add another of its own kind, because
// Step is iterating the vector at that moment.
void Player::AddFrameStartHook(std::function<void(int64_t)> hook) {
  frameStartHooks_.push_back(std::move(hook));
}
void Player::AddRenderHook(std::function<void()> hook) {
  renderHooks_.push_back(std::move(hook));
}

void Player::AdvanceClocks() {
  double delta = 1.0 / settings_.fps;
  if (settings_.realtime) {
    auto now = std::chrono::steady_clock::now();
    // The first frame's delta counts from the constructor, so setup time before the first Step is
    // included.
    delta = std::chrono::duration<double>(now - lastFrame_).count();
    lastFrame_ = now;
    Time::realtimeSinceStartup = std::chrono::duration<double>(now - start_).count();
  } else {
    Time::realtimeSinceStartup += delta;
  }
  Time::unscaledDeltaTime = static_cast<float>(delta);
  // timeScale slows game time only: at a fixed 50 fps and timeScale 0.5, unscaledDeltaTime is 0.02
  // while deltaTime and the advance of time are 0.01.
  Time::deltaTime = static_cast<float>(delta * Time::timeScale);
  Time::time += delta * Time::timeScale;
  ++Time::frameCount;
  PendingWork::SetFrame(Time::frameCount);
}

void Player::Step() {
  World& world = World::Get();
  AdvanceClocks();
  // Opened after AdvanceClocks so that the span carries the new frame's number.
  TraceSpan frame("frame", Time::frameCount);
  {
    TraceSpan span("frame start");
    for (auto& hook : frameStartHooks_) hook(Time::frameCount);
  }
  {
    TraceSpan span("scene loads");
    world.ProgressSceneLoads();
  }
  {
    TraceSpan span("start components");
    world.StartPending();
  }
  {
    TraceSpan span("frame steps");
    world.RunFrameSteps();
  }
  {
    TraceSpan span("routines");
    world.ResumeRoutines();
  }
  {
    TraceSpan span("late frame steps");
    world.RunLateFrameSteps();
  }
  {
    TraceSpan span("render step");
    for (auto& hook : renderHooks_) hook();
  }
  {
    TraceSpan span("end of frame routines");
    world.ResumeEndOfFrameRoutines();
  }
  {
    TraceSpan span("destroy");
    world.FlushDestroyed();
  }
  if (!settings_.realtime) {
    TraceSpan span("background work");
    FinishBackgroundWork();
  }
  Trace::CloseTo(0);  // the scripts' spans end with their frame at the latest
}

void Player::FinishBackgroundWork() {
  // A peer that never answers would otherwise hold the run for ever; a run that goes on without
  // the work is no longer replayable, which the error line says.
  constexpr std::chrono::seconds kLimit(10);
  if (!PendingWork::WaitUntilIdle(kLimit))
    Log::Error("frame " + std::to_string(Time::frameCount) + ": background work still running after " +
               std::to_string(kLimit.count()) + " s; the run goes on without waiting for it");
}

int64_t Player::Run(int64_t maxFrames) {
  int64_t frames = 0;
  // Deadlines are absolute, so a late frame is caught up: with a 20 ms period, a first frame of 50
  // ms has overrun the deadlines at 20 and 40, and the next two frames start without sleeping.
  auto next = std::chrono::steady_clock::now();
  const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(1.0 / settings_.fps));
  // Checked between frames only, so a frame that requests the quit still completes. A limit of 0
  // runs no frame but still delivers the quit.
  while (!Application::QuitRequested() && !Application::Failed() && (maxFrames < 0 || frames < maxFrames)) {
    if (settings_.realtime) {
      std::this_thread::sleep_until(next);
      next += period;
    }
    Step();
    ++frames;
  }
  DeliverQuit();
  return frames;
}

// Neither Step nor Run reads paused_; frames go on while paused. The flag changes first, so a
// notified component already sees the new state.
void Player::SetPaused(bool paused) {
  paused_ = paused;
  World::Get().NotifyPause(paused);
}

void Player::DeliverQuit() {
  if (quitDelivered_) return;
  // Set before notifying, so a call made from within a quit handler returns at once.
  quitDelivered_ = true;
  World::Get().NotifyQuit();
}

}  // namespace engine
