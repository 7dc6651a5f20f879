// Child processes for tests, started with posix_spawn.

#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

extern char** environ;

namespace testsupport {

namespace {

// Appends what `fd` has; false at its end (or on an error).
bool ReadSome(int fd, std::string& into) {
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) < 0 && errno == EINTR) {
  }
  if (n <= 0) return false;
  into.append(chunk, static_cast<size_t>(n));
  return true;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Streams streams,
                           const std::vector<std::string>& environment) {
  int out[2], err[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0 || (streams == Streams::Apart && ::pipe2(err, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, streams == Streams::Apart ? err[1] : out[1], STDERR_FILENO);

  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> variables(environment);
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  const int spawned = ::posix_spawn(&pid_, argv.at(0).c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  out_ = out[0];
  if (err[1] >= 0) ::close(err[1]);
  err_ = err[0];
  if (spawned != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{out_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0 || !ReadSome(out_, pending_))
      return "";
  }
}

Outcome ChildProcess::Finish() {
  Outcome outcome;
  outcome.out = std::exchange(pending_, "");
  // Both pipes are drained together, so that a child filling one never blocks on it.
  std::vector<pollfd> open;
  if (out_ >= 0) open.push_back({out_, POLLIN, 0});
  if (err_ >= 0) open.push_back({err_, POLLIN, 0});
  while (!open.empty()) {
    if (::poll(open.data(), open.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (size_t i = open.size(); i-- > 0;) {
      if (open[i].revents == 0) continue;
      if (!ReadSome(open[i].fd, open[i].fd == out_ ? outcome.out : outcome.err))
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  outcome.exit = Wait();
  return outcome;
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome RunProgram(std::vector<std::string> argv) {
  return ChildProcess(std::move(argv), ChildProcess::Streams::Apart).Finish();
}

}  // namespace testsupport
