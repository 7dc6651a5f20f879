/*
 * Collects warnings about unread keys: the key's line is looked up in the text, the report is
 * logged, and it is then stored under a mutex for Reported to copy out.
 */
#include "engine/UnknownKeys.h"

#include <algorithm>
#include <mutex>

#include "engine/Log.h"

namespace engine {
namespace {

struct Reports {
  std::mutex mutex;
  std::vector<std::string> lines;
};

Reports& reports() {
  // Never deleted, so the list stays usable while other statics are being destroyed at exit.
  static Reports* r = new Reports;
  return *r;
}

int LineOf(std::string_view text, const std::string& key) {
  const std::string quoted = "\"" + key + "\"";
  for (size_t at = text.find(quoted); at != std::string_view::npos; at = text.find(quoted, at + 1)) {
    const size_t after = text.find_first_not_of(" \t\r\n", at + quoted.size());
    if (after != std::string_view::npos && text[after] == ':')
      return 1 +
             static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  }
  return 0;
}

}  // namespace

void UnknownKeys::Report(const std::string& file, std::string_view text, const std::string& key,
                         const std::string& where) {
  const int line = LineOf(text, key);
  std::string report = file + (line > 0 ? " line " + std::to_string(line) : std::string()) +
                       ": unknown key \"" + key + "\" in " + where;
  Log::Warning(report);
  std::lock_guard lock(reports().mutex);
  reports().lines.push_back(std::move(report));
}

std::vector<std::string> UnknownKeys::Reported() {
  std::lock_guard lock(reports().mutex);
  return reports().lines;
}

}  // namespace engine
