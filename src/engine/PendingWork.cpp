/*
 * Counts background work in flight and lets a thread wait for the count to reach zero. Copies of a
 * token share one Work, which raises the count when built and lowers it at its first End. Work in
 * turn also holds a number in an ordered set, and AwaitTurn admits the lowest one while
 * WaitUntilIdle blocks.
 */
#include "engine/PendingWork.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

namespace engine {
namespace {

struct State {
  std::mutex mutex;
  // The _any variant is the one whose wait accepts a stop_token.
  std::condition_variable_any changed;  // a token ended, a frame ended, the pace changed
  int64_t pending = 0;
  uint64_t nextTurn = 0;
  std::set<uint64_t> turns;  // the work in turn still running, by the order it was started
  bool frameEnded = false;   // the player waits for the work: work in turn may run
  int64_t frame = 0;
  bool unpaced = false;
  bool inTurns = false;
};

// Never destroyed: detached transfers may end their work while exit runs static destructors.
State& state() {
  static State* s = new State;
  return *s;
}

}  // namespace

struct PendingWork::Token::Work {
  std::atomic<bool> ended{false};
  std::optional<uint64_t> turn;

  explicit Work(bool inTurn) {
    std::lock_guard lock(state().mutex);
    ++state().pending;
    if (inTurn) {
      turn = state().nextTurn++;
      state().turns.insert(*turn);
    }
  }
  ~Work() { End(); }
  void End() {
    // Several copies and the destructor may call this; the exchange lets only the first lower the
    // count.
    if (ended.exchange(true)) return;
    State& s = state();
    {
      std::lock_guard lock(s.mutex);
      --s.pending;
      if (turn) s.turns.erase(*turn);
    }
    s.changed.notify_all();
  }
};

void PendingWork::Token::Release() const {
  if (work_) work_->End();
}

bool PendingWork::Token::Held() const {
  return work_ && !work_->ended;
}

bool PendingWork::Token::AwaitTurn(std::stop_token stop) const {
  if (!work_ || !work_->turn) return !stop.stop_requested();
  State& s = state();
  std::unique_lock lock(s.mutex);
  const uint64_t turn = *work_->turn;
  // With turns 4 and 5 running, 5 waits until 4 has ended. A stop request ends the wait with false
  // unless the condition already holds.
  return s.changed.wait(
      lock, stop, [&] { return !s.unpaced || !s.inTurns || (s.frameEnded && *s.turns.begin() == turn); });
}

PendingWork::Token PendingWork::Start() {
  Token token;
  token.work_ = std::make_shared<Token::Work>(false);
  return token;
}

PendingWork::Token PendingWork::StartInTurn() {
  Token token;
  token.work_ = std::make_shared<Token::Work>(true);
  return token;
}

int64_t PendingWork::Count() {
  std::lock_guard lock(state().mutex);
  return state().pending;
}

void PendingWork::SetUnpaced(bool unpaced, bool inTurns) {
  {
    std::lock_guard lock(state().mutex);
    state().unpaced = unpaced;
    state().inTurns = unpaced && inTurns;
  }
  state().changed.notify_all();
}

bool PendingWork::Unpaced() {
  std::lock_guard lock(state().mutex);
  return state().unpaced;
}

void PendingWork::SetFrame(int64_t frame) {
  std::lock_guard lock(state().mutex);
  state().frame = frame;
}

int64_t PendingWork::Frame() {
  std::lock_guard lock(state().mutex);
  return state().frame;
}

bool PendingWork::Visible(int64_t finishedIn) {
  std::lock_guard lock(state().mutex);
  // Unpaced, a result finished in frame 7 stays hidden until SetFrame moves on to 8.
  return !state().unpaced || finishedIn < state().frame;
}

bool PendingWork::WaitUntilIdle(std::chrono::milliseconds limit) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // Work in turn counts as pending too, so it must be let run before the wait, or the count would
  // stay above zero until the limit.
  s.frameEnded = true;
  s.changed.notify_all();
  const bool idle = s.changed.wait_for(lock, limit, [&] { return s.pending == 0; });
  s.frameEnded = false;
  return idle;
}

}  // namespace engine
