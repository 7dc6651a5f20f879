#pragma once
// The desktop meaning of relaunching the app: a restart request asks the frame loop to end
// (so the quit notifications run as on any quit), and the runner then replaces its process
// with a fresh run of itself with the same arguments.

namespace sdk {

class AppRestart {
 public:
  // The runner's command line, kept for the relaunch.
  static void SetCommandLine(int argc, char** argv);
  // Throws std::runtime_error when no command line was kept (nothing to relaunch).
  static void Request();
  static bool Requested();
  // Replaces the process when a restart was requested; returns only when it was not, or
  // when the relaunch failed (the error is on stderr).
  static void RelaunchIfRequested();
};

}  // namespace sdk
