#include "sdk/AppRestart.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  std::cout.flush();
  std::cerr.flush();
  execv("/proc/self/exe", savedArgv);
  std::cerr << "restart: cannot relaunch " << savedArgv[0] << ": " << std::strerror(errno) << "\n";
}

}  // namespace sdk
