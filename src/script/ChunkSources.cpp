// The source files behind script chunk names.

#include "script/ChunkSources.h"

#include <map>
#include <mutex>
#include <set>

namespace {

struct Recorded {
  std::mutex mutex;
  std::map<std::string, std::set<std::string>, std::less<>> sources;  // by chunk name
};

Recorded& recorded() {
  static Recorded* r = new Recorded;  // error reports may come during exit
  return *r;
}

// Whether `message` names `chunk` as the chunk of a position ("util.bytes:3:"), not as the tail
// of a longer name ("myutil.bytes:3:").
bool NamesChunk(const std::string& message, const std::string& chunk) {
  const std::string at = chunk + ":";
  for (size_t pos = message.find(at); pos != std::string::npos; pos = message.find(at, pos + 1)) {
    const char before = pos == 0 ? ' ' : message[pos - 1];
    if (before == ' ' || before == '\t' || before == '\n' || before == '\'' || before == '"') return true;
  }
  return false;
}

std::string Joined(const std::set<std::string>& paths) {
  std::string list;
  for (const auto& path : paths) list += (list.empty() ? "" : " or ") + path;
  return list;
}

}  // namespace

void ChunkSources::Record(const std::string& chunkName, const std::string& sourcePath) {
  Recorded& r = recorded();
  std::lock_guard lock(r.mutex);
  r.sources[chunkName].insert(sourcePath);
}

void ChunkSources::Clear() {
  Recorded& r = recorded();
  std::lock_guard lock(r.mutex);
  r.sources.clear();
}

std::string ChunkSources::Annotate(const std::string& message) {
  Recorded& r = recorded();
  std::lock_guard lock(r.mutex);
  std::string notes;
  for (const auto& [chunk, paths] : r.sources)
    if (NamesChunk(message, chunk)) notes += "\n  (" + chunk + " is " + Joined(paths) + ")";
  return message + notes;
}

std::string ChunkSources::SourceOf(const std::string& chunkName) {
  Recorded& r = recorded();
  std::lock_guard lock(r.mutex);
  auto it = r.sources.find(chunkName);
  return it == r.sources.end() ? "" : Joined(it->second);
}
