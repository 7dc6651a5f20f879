#include "sdk/AppRestart.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "engine/Application.h"

namespace sdk {
namespace {

char** savedArgv = nullptr;
std::atomic<bool> requested{false};

}  // namespace

void AppRestart::SetCommandLine(int argc, char** argv) {
  savedArgv = argc > 0 ? argv : nullptr;
}

void AppRestart::Request() {
  if (!savedArgv) throw std::runtime_error("restart: the app's command line is unknown");
  requested = true;
  engine::Application::Quit();
}

bool AppRestart::Requested() {
  return requested;
}

void AppRestart::RelaunchIfRequested() {
  if (!requested) return;
  // What the run printed must not be lost with its process (scripts print through C stdio).
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  execv("/proc/self/exe", savedArgv);
  std::cerr << "restart: cannot relaunch " << savedArgv[0] << ": " << std::strerror(errno) << "\n";
}

}  // namespace sdk
