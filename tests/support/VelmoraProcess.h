#pragma once
// Runs the real `velmora` binary as a child process with its output captured, gives each test
// a scratch folder of its own, and checks texts that must appear in a given order.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
// `deadline` (when given) is killed with SIGKILL. The output comes over pipes, so `scratch`
// is left alone.
inline Outcome RunVelmora(const std::vector<std::string>& args, const Scratch& /*scratch*/,
                          std::chrono::seconds deadline = std::chrono::seconds::zero()) {
  std::vector<std::string> words{VELMORA_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  return testsupport::ChildProcess(std::move(words), testsupport::ChildProcess::Streams::Apart)
      .Finish(deadline);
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
