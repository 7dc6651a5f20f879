#pragma once
// What decides the exit of a run. Some failures always fail it: a capture not written, errors
// the scripts reported, a timeline wait that ran out or an expectation not met. Others are
// warnings that only a strict run fails on: any "[error]" line of the host or a script, a
// timeline event that could not be applied, an unknown key in a game file the host reads.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

class RunOutcome {
 public:
  explicit RunOutcome(bool strict);
  ~RunOutcome();
  RunOutcome(const RunOutcome&) = delete;
  RunOutcome& operator=(const RunOutcome&) = delete;

  void Fail(std::string why);
  void Warn(std::string why);  // fails a strict run

  // Writes what failed, one "velmora run: " line each, and returns the exit code: 0 or 1.
  int Report(std::ostream& err);

 private:
  bool strict_;
  int logOutput_;
  std::vector<std::string> failures_;
  std::vector<std::string> warnings_;
};

}  // namespace cli
