#pragma once
// A program run by a test as a child process, with stdin from /dev/null and its output on
// pipes: read line by line while it runs (a server announcing its port), or to the end with
// its exit status. A child still running when the object goes is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct Outcome {
  int exit = -1;        // the exit status, or 128 + the signal that ended it
  bool killed = false;  // still running at Finish's deadline, and killed then
  std::string out;
  std::string err;  // empty when stderr was merged into out
};

class ChildProcess {
 public:
  enum class Streams { Merged, Apart };  // stderr on stdout's pipe, or on its own
  enum class Stream { Out, Err };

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
  // True once the stream has printed `text`; false at its end or when the timeout passes.
  // Reading one stream leaves the other's pipe alone, so the child should not fill it meanwhile.
  bool WaitFor(std::string_view text, Stream stream = Stream::Out,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads stdout (and stderr) to their end, then waits for the exit. The outcome holds all the
  // output, also what ReadLine and WaitFor saw. A child still running after `deadline` (when
  // given) is killed with SIGKILL.
  Outcome Finish(std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());
  void Signal(int signal);
  // Waits for the exit; its status as in Outcome.
  int Wait();

 private:
  struct Pipe {
    int fd = -1;
    std::string text;  // everything read so far
  };
  // Reads what the pipe has once it is readable within the timeout; false at its end or timeout.
  bool ReadWithin(Pipe& pipe, std::chrono::steady_clock::time_point deadline);

  bool merged_;
  pid_t pid_ = -1;
  Pipe out_;
  Pipe err_;
  size_t lineStart_ = 0;  // where ReadLine's next line starts in out_.text
};

// Runs a program to its end, stdout and stderr captured apart.
Outcome RunProgram(std::vector<std::string> argv);

}  // namespace testsupport
