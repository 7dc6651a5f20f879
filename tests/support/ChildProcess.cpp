// Child processes for tests, started with posix_spawn.

#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>

// Starts a child with posix_spawn, collects its output from pipes with poll and read, and reaps it
// with waitpid. Each pipe's text only grows, so ReadLine, WaitFor and Finish can follow one
// another without losing output. A positive pid_ means a child that is not yet reaped; Wait resets
// it, after which Signal does nothing. A pipe's fd of -1 means that it was never opened or has
// been closed.
extern char** environ;

namespace testsupport {

namespace {

// Appends what `fd` has; false at its end (or on an error).
bool ReadSome(int fd, std::string& into) {
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) < 0 && errno == EINTR) {
  }
  // End of stream (0) and an error (-1) both end the reading.
  if (n <= 0) return false;
  into.append(chunk, static_cast<size_t>(n));
  return true;
}

// Resetting the descriptor makes a second call harmless; otherwise it could close an unrelated
// file that had been given the same number.
void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  // Rounds up, so that 0.4 ms left still waits 1 ms. A passed deadline gives 0, because a negative
  // timeout would make poll wait forever.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Streams streams,
                           const std::vector<std::string>& environment)
    : merged_(streams == Streams::Merged) {
  int out[2], err[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of other children, where a stray write end would hold back
  // the end of stream. The copies dup2 makes on stdout and stderr lack the flag and survive the
  // exec.
  if (::pipe2(out, O_CLOEXEC) != 0 || (!merged_ && ::pipe2(err, O_CLOEXEC) != 0)) {
    ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, merged_ ? out[1] : err[1], STDERR_FILENO);

  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  // The given entries come first, so a lookup that takes the first match prefers them to the
  // test's own.
  std::vector<std::string> variables(environment);
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  // posix_spawn returns the error number instead of setting errno, and it does not search PATH.
  const int spawned = ::posix_spawn(&pid_, argv.at(0).c_str(), &actions, nullptr, args.data(), envp.data());
  // The parent's write ends must be closed after the spawn, or its reads would never see the end
  // of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  out_.fd = out[0];
  if (err[1] >= 0) ::close(err[1]);
  err_.fd = err[0];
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
  Close(out_.fd);
  Close(err_.fd);
}

bool ChildProcess::ReadWithin(Pipe& pipe, std::chrono::steady_clock::time_point deadline) {
  if (pipe.fd < 0) return false;
  pollfd p{pipe.fd, POLLIN, 0};
  // A timeout leaves the pipe open, so a later call can go on reading.
  if (::poll(&p, 1, MillisecondsUntil(deadline)) <= 0) return false;
  if (ReadSome(pipe.fd, pipe.text)) return true;
  Close(pipe.fd);
  return false;
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // After "a\nb" the first call returns "a" and sets lineStart_ to 2; "b" waits until its line
    // feed arrives.
    if (const auto end = out_.text.find('\n', lineStart_); end != std::string::npos) {
      std::string line = out_.text.substr(lineStart_, end - lineStart_);
      lineStart_ = end + 1;
      return line;
    }
    if (!ReadWithin(out_, deadline)) return "";
  }
}

bool ChildProcess::WaitFor(std::string_view text, Stream stream, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Pipe& pipe = stream == Stream::Err && !merged_ ? err_ : out_;
  for (;;) {
    // Searches all text read so far before reading more, so output that an earlier call took in
    // still counts.
    if (pipe.text.find(text) != std::string::npos) return true;
    if (!ReadWithin(pipe, deadline)) return false;
  }
}

Outcome ChildProcess::Finish(std::chrono::milliseconds deadline) {
  Outcome outcome;
  const auto killAt = std::chrono::steady_clock::now() + deadline;
  // Both pipes are drained together, so that a child filling one never blocks on it.
  std::vector<Pipe*> open;
  for (Pipe* pipe : {&out_, &err_})
    if (pipe->fd >= 0) open.push_back(pipe);
  while (!open.empty()) {
    std::vector<pollfd> polled;
    for (const Pipe* pipe : open) polled.push_back({pipe->fd, POLLIN, 0});
    // Without a deadline, or once the child is killed, poll waits without limit for the pipes to
    // end.
    const bool watching = deadline > std::chrono::milliseconds::zero() && !outcome.killed;
    const int ready = ::poll(polled.data(), polled.size(), watching ? MillisecondsUntil(killAt) : -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) {
      Signal(SIGKILL);
      outcome.killed = true;
      continue;
    }
    // Goes backwards so that erasing an entry leaves the lower indexes of open and polled
    // matching.
    for (size_t i = open.size(); i-- > 0;) {
      if (polled[i].revents == 0 || ReadSome(open[i]->fd, open[i]->text)) continue;
      Close(open[i]->fd);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  outcome.exit = Wait();
  outcome.out = out_.text;
  outcome.err = err_.text;
  return outcome;
}

void ChildProcess::Signal(int signal) {
  // The check matters because kill with -1 would signal every process the test may signal.
  if (pid_ > 0) ::kill(pid_, signal);
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // A child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Outcome RunProgram(std::vector<std::string> argv) {
  return ChildProcess(std::move(argv), ChildProcess::Streams::Apart).Finish();
}

}  // namespace testsupport
