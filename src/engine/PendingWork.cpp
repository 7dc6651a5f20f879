#include "engine/PendingWork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace engine {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable_any changed;  // a token ended, or the game clock moved
  int64_t pending = 0;
  int64_t frame = 0;
  double gameSeconds = 0;
  bool unpaced = false;
  std::chrono::steady_clock::time_point wallStart = std::chrono::steady_clock::now();
};

// Never destroyed: detached transfers may end their work while exit runs static destructors.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

struct PendingWork::Token::Work {
  std::atomic<bool> ended{false};

  Work() {
    std::lock_guard lock(state().mutex);
    ++state().pending;
  }
  ~Work() { End(); }
  void End() {
    if (ended.exchange(true)) return;
    State& s = state();
    {
      std::lock_guard lock(s.mutex);
      --s.pending;
    }
    s.changed.notify_all();
  }
};

void PendingWork::Token::Release() {
  if (work_) work_->End();
}

bool PendingWork::Token::Held() const {
  return work_ && !work_->ended;
}

PendingWork::Token PendingWork::Start() {
  Token token;
  token.work_ = std::make_shared<Token::Work>();
  return token;
}

int64_t PendingWork::Count() {
  std::lock_guard lock(state().mutex);
  return state().pending;
}

void PendingWork::SetUnpaced(bool unpaced) {
  std::lock_guard lock(state().mutex);
  state().unpaced = unpaced;
}

bool PendingWork::Unpaced() {
  std::lock_guard lock(state().mutex);
  return state().unpaced;
}

void PendingWork::SetFrame(int64_t frame, double unscaledSeconds) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    s.frame = frame;
    s.gameSeconds = unscaledSeconds;
  }
  s.changed.notify_all();
}

int64_t PendingWork::Frame() {
  std::lock_guard lock(state().mutex);
  return state().frame;
}

bool PendingWork::Visible(int64_t finishedIn) {
  std::lock_guard lock(state().mutex);
  return !state().unpaced || finishedIn < state().frame;
}

bool PendingWork::WaitUntilIdle(std::chrono::milliseconds limit) {
  std::unique_lock lock(state().mutex);
  return state().changed.wait_for(lock, limit, [] { return state().pending == 0; });
}

double GameClock::Seconds() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.unpaced) return s.gameSeconds;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - s.wallStart).count();
}

bool GameClock::SleepFor(std::stop_token stop, std::chrono::milliseconds duration) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  if (!s.unpaced) {
    s.changed.wait_for(lock, stop, duration, [] { return false; });
  } else {
    const double until = s.gameSeconds + std::chrono::duration<double>(duration).count();
    // The game clock stands still between runs of the player; a sleeper then still ends.
    s.changed.wait(lock, stop, [&] { return !s.unpaced || s.gameSeconds >= until; });
  }
  return !stop.stop_requested();
}

}  // namespace engine
