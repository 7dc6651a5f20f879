#pragma once
// Waiting for Ctrl-C (SIGINT) or SIGTERM in a command that serves until stopped.

namespace cli {

// Call before starting any thread, so that every thread leaves the two signals to the waiter.
void BlockStopSignals();
// Returns when SIGINT or SIGTERM arrives.
void WaitForStopSignal();

}  // namespace cli
