#pragma once
// Background work that a frame starts and that an unpaced run finishes before its next frame:
// bundle opens, asset loads, file transfers, web requests, logins and connections to peers.
// The work holds a Token from the moment it is started until its result is handed over
// (posted to the dispatcher, or stored in its operation); a worker loop holds none while it
// only waits. In an unpaced run the player waits, at the end of each frame, until no token is
// held, so the result of work started in frame N reaches the game in frame N+1 whatever the
// machine's load. Paced runs count the tokens but never wait on them: their background work
// overlaps the frames.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace engine {

class PendingWork {
 public:
  // Shared by its copies: the work ends at the first Release on any copy, or when the last
  // copy goes.
  class Token {
   public:
    Token() = default;
    void Release() const;
    bool Held() const;
    // For work started with StartInTurn, on the thread that does it: in an unpaced run, waits
    // until the frame that started it has ended, the work started before it in turn has ended
    // and no work out of turn is left, so that such pieces run one at a time in the order they
    // were started and what they log comes in that order. Returns at once unless the player asked for turns;
    // false when a stop was requested meanwhile.
    bool AwaitTurn(std::stop_token stop = {}) const;

   private:
    friend class PendingWork;
    struct Work;
    std::shared_ptr<Work> work_;
  };

  static Token Start();
  // Work that takes its turn (see Token::AwaitTurn).
  static Token StartInTurn();
  static int64_t Count();

  // The player's side.
  // `inTurns`: work started with StartInTurn waits for its turn (a run of the game, whose main
  // thread never waits for background work within a frame).
  static void SetUnpaced(bool unpaced, bool inTurns = false);
  static bool Unpaced();
  static void SetFrame(int64_t frame);
  // The frame being played (or just ended): a result that finished in it is seen from the next.
  static int64_t Frame();
  // Whether the main thread may see a result that another thread finished in `finishedIn` (a
  // Frame() read when it finished): always in a paced run, from the next frame in an unpaced one.
  static bool Visible(int64_t finishedIn);
  // Blocks until no work is pending or `limit` has passed; false when work was still pending.
  static bool WaitUntilIdle(std::chrono::milliseconds limit);
};
}  // namespace engine
