#pragma once
// A program run by a test as a child process, with stdin from /dev/null and its output on
// pipes: read line by line while it runs (a server announcing its port), or to the end with
// its exit status. A child still running when the object goes is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct Outcome {
  int exit = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;  // empty when stderr was merged into out
};

class ChildProcess {
 public:
  enum class Streams { Merged, Apart };  // stderr on stdout's pipe, or on its own

  // argv[0] is the program's path. `environment` holds NAME=VALUE entries added to the test's.
  explicit ChildProcess(std::vector<std::string> argv, Streams streams = Streams::Merged,
                        const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False (with a test failure added) when the program could not be started.
  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The next line of stdout without its line feed; "" at the end or when the timeout passes.
  std::string ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads stdout (and stderr) to their end, then waits for the exit.
  Outcome Finish();
  void Signal(int signal);
  // Waits for the exit; its status as in Outcome.
  int Wait();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pending_;
};

// Runs a program to its end, stdout and stderr captured apart.
Outcome RunProgram(std::vector<std::string> argv);

}  // namespace testsupport
