/*
 * Collects what went wrong during a run and turns it into the printed summary and the exit code.
 * Fail and Warn append to lists of the object, while the constructor hooks in a log output that
 * puts error lines into a store shared by the whole process and guarded by its mutex. Report joins
 * these, and the destructor unhooks the output.
 */
#include "RunOutcome.h"

#include <mutex>

#include "engine/Log.h"

namespace cli {
namespace {

// Error lines arrive on any thread; the first few are named in the summary.
struct ErrorLines {
  std::mutex mutex;
  int64_t count = 0;
  std::vector<std::string> first;
};

// Allocated once and not freed, so a line logged while static objects are being destroyed still
// finds a live mutex.
ErrorLines& errorLines() {
  static ErrorLines* lines = new ErrorLines;
  return *lines;
}

constexpr size_t kNamedErrors = 5;

}  // namespace

RunOutcome::RunOutcome(bool strict)
    : strict_(strict),
      logOutput_(engine::Log::AddOutput([](engine::LogLevel level, std::string_view message) {
        if (level != engine::LogLevel::Error) return;
        std::lock_guard lock(errorLines().mutex);
        ++errorLines().count;
        if (errorLines().first.size() < kNamedErrors) errorLines().first.emplace_back(message);
      })) {
  std::lock_guard lock(errorLines().mutex);
  errorLines().count = 0;
  errorLines().first.clear();
}

RunOutcome::~RunOutcome() {
  engine::Log::RemoveOutput(logOutput_);
}

void RunOutcome::Fail(std::string why) {
  failures_.push_back(std::move(why));
}
void RunOutcome::Warn(std::string why) {
  warnings_.push_back(std::move(why));
}

int RunOutcome::Report(std::ostream& err) {
  std::vector<std::string> failed = failures_;
  if (strict_) {
    failed.insert(failed.end(), warnings_.begin(), warnings_.end());
    std::lock_guard lock(errorLines().mutex);
    for (const auto& line : errorLines().first) failed.push_back("[error] " + line);
    // With 8 error lines the first 5 are named and the last entry says "and 3 more [error] lines".
    if (errorLines().count > static_cast<int64_t>(errorLines().first.size()))
      failed.push_back("and " +
                       std::to_string(errorLines().count - static_cast<int64_t>(errorLines().first.size())) +
                       " more [error] lines");
  }
  for (const auto& why : failed) err << "velmora run: " << why << "\n";
  if (failed.empty()) return 0;
  err << "velmora run: " << failed.size() << (failed.size() == 1 ? " failure" : " failures")
      << (strict_ ? " (strict)" : "") << "\n";
  return 1;
}

}  // namespace cli
