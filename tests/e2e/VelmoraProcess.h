#pragma once
// Runs the real `velmora` binary as a child process with its output captured, in a scratch
// folder that the test owns, and checks texts that must appear in a given order.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

struct Outcome {
  int exit = -1;        // the exit status, or 128 + the signal that ended it
  bool killed = false;  // still running at the deadline, and killed then
  std::string out;
  std::string err;
};

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A scratch folder named after the running test, removed with the object.
class Scratch {
 public:
  Scratch() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / ("velmora-e2e-" + std::to_string(::getpid()) + "-" +
                                         test->test_suite_name() + "-" + test->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Scratch() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Runs `velmora ARGS...` with stdin from /dev/null, stdout and stderr into files of `scratch`.
// A run still going after `deadline` (when given) is killed with SIGKILL.
inline Outcome RunVelmora(const std::vector<std::string>& args, const Scratch& scratch,
                          std::chrono::seconds deadline = std::chrono::seconds::zero()) {
  const std::string outPath = (scratch / "velmora.stdout").string();
  const std::string errPath = (scratch / "velmora.stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> words{VELMORA_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  Outcome outcome;
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, VELMORA_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << VELMORA_BINARY << ": " << std::strerror(spawned);
    return outcome;
  }
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watchdog;
  if (deadline > std::chrono::seconds::zero())
    watchdog = std::thread([&] {
      std::unique_lock lock(mutex);
      if (!ended.wait_for(lock, deadline, [&] { return done; })) {
        outcome.killed = true;
        ::kill(pid, SIGKILL);
      }
    });
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  if (watchdog.joinable()) watchdog.join();
  outcome.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadFile(outPath);
  outcome.err = ReadFile(errPath);
  return outcome;
}

// Every text occurs in `haystack`, each after the one before it.
inline ::testing::AssertionResult InOrder(const std::string& haystack,
                                          const std::vector<std::string>& texts) {
  size_t at = 0;
  for (const auto& text : texts) {
    size_t found = haystack.find(text, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "'" << text << "' missing after offset " << at << " in:\n"
                                           << haystack;
    at = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
