#pragma once
// Ctrl-C (SIGINT) and SIGTERM: waited for by a command that serves until stopped, or turned
// into an orderly quit of a running game.

namespace cli {

// Call before starting any thread, so that every thread leaves the two signals to the waiter.
void BlockStopSignals();
// Returns when SIGINT or SIGTERM arrives.
void WaitForStopSignal();

// For `run`: the first SIGINT or SIGTERM is only noted (the frame loop then quits the game in
// order); a second one ends the process at once with 128 + the signal.
void CatchStopSignals();
// The first stop signal caught, or 0.
int CaughtStopSignal();

}  // namespace cli
