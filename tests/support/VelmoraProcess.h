#pragma once
// Runs the real `velmora` binary as a child process with its output captured (to its end, or a
// `velmora serve` server line by line while it runs), gives each test a scratch folder of its
// own, and checks texts that must appear in a given order.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace e2e {

namespace fs = std::filesystem;

using testsupport::Outcome;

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

// Runs `velmora ARGS...` to its end, stdout and stderr captured apart. A run still going after
// `deadline` (when given) is killed with SIGKILL.
inline Outcome RunVelmora(const std::vector<std::string>& args,
                          std::chrono::seconds deadline = std::chrono::seconds::zero()) {
  std::vector<std::string> words{VELMORA_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return testsupport::ChildProcess(std::move(words), testsupport::ChildProcess::Streams::Apart)
      .Finish(deadline);
}

// `velmora serve ARGS...` as a child process, its stdout read line by line as the server prints
// it. A server still running when the object goes is stopped with SIGTERM and must exit 0.
class ServeProcess {
 public:
  explicit ServeProcess(const std::vector<std::string>& args)
      : process_(WithCommand(args), testsupport::ChildProcess::Streams::Apart) {}
  ~ServeProcess() {
    if (!stopped_) {
      EXPECT_EQ(Stop().exit, 0) << "velmora serve ended badly: " << outcome_.err;
    }
  }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  bool Started() const { return process_.Started(); }
  // The groups of `pattern` (0: the whole match) in the line the server prints first, which
  // announces where it serves ("listening on ([0-9.]+:[0-9]+)"); all empty, with a failure
  // added, when that line does not match or none came within 10 s.
  std::vector<std::string> Announced(const std::string& pattern) {
    const std::regex expression(pattern);
    const std::string line = process_.ReadLine();
    if (std::smatch match; std::regex_search(line, match, expression))
      return std::vector<std::string>(match.begin(), match.end());
    ADD_FAILURE() << "velmora serve announced no " << pattern << " but printed '" << line << "'";
    return std::vector<std::string>(expression.mark_count() + 1);
  }
  // The printed lines up to and including the first that contains `text`.
  std::vector<std::string> ReadLinesUntil(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string line = process_.ReadLine(); !line.empty(); line = process_.ReadLine()) {
      lines.push_back(line);
      if (line.find(text) != std::string::npos) break;
    }
    return lines;
  }
  // Stops the server with `signal` (the first call only) and waits for it: its exit status and
  // all it printed, also the lines read before.
  const Outcome& Stop(int signal = SIGTERM) {
    if (!stopped_) {
      stopped_ = true;
      process_.Signal(signal);
      outcome_ = process_.Finish();
    }
    return outcome_;
  }

 private:
  static std::vector<std::string> WithCommand(std::vector<std::string> args) {
    args.insert(args.begin(), {VELMORA_BINARY, "serve"});
    return args;
  }

  testsupport::ChildProcess process_;
  bool stopped_ = false;
  Outcome outcome_;
};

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
