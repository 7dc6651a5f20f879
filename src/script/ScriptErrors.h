#pragma once
// Where the script errors that no script caught end up: errors inside hooks, callbacks and
// script routines. Each is written to the engine log at the error level ("[error]" on
// stderr); an error identical to the one before it is only counted, and the count is written
// when a different error arrives or on Flush, so that a hook failing every frame prints its
// traceback once. The runner reads Count to fail a run that reported any.

#include <cstdint>
#include <string>

class ScriptErrors {
 public:
  static void Report(const std::string& message);
  // Writes the pending repeat count of the last error, if any.
  static void Flush();
  // Errors reported since the start (or the last Reset), repeats included.
  static int64_t Count();
  static void Reset();
};
