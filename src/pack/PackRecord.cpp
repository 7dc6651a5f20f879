/*
 * Keeps one JSON object per content folder, with an entry for each kind of pack. Digest reduces a
 * source tree to one MD5, which a caller stores through Write and can later compare with a fresh
 * Digest. Write and Read both load the file through ReadRecord, and they convert the source path
 * in opposite directions: relative in the file, absolute in an Entry.
 */
#include "pack/PackRecord.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "pack/BundleWriter.h"
#include "pack/FileWriter.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

constexpr const char* kFile = ".pack-record.json";

// One dotted part anywhere is enough, so ".git/config" and "ui/.old/a.lua" are both hidden. The
// path must be relative, or a dotted folder above the source would hide everything.
bool Hidden(const fs::path& relative) {
  return std::any_of(relative.begin(), relative.end(),
                     [](const fs::path& part) { return part.string().starts_with("."); });
}

// A missing, unreadable or malformed record becomes an empty object, so Read finds no entry and
// Write starts afresh.
nlohmann::json ReadRecord(const fs::path& contentDir) {
  std::error_code error;
  if (!fs::is_regular_file(contentDir / kFile, error)) return nlohmann::json::object();
  try {
    auto record = nlohmann::json::parse(ReadWholeFile(contentDir / kFile));
    return record.is_object() ? record : nlohmann::json::object();
  } catch (const std::exception&) {
    return nlohmann::json::object();  // rewritten whole by the next pack
  }
}

}  // namespace

std::string PackRecord::Digest(const fs::path& sourceDir) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const auto& entry : fs::recursive_directory_iterator(sourceDir)) {
    const fs::path relative = entry.path().lexically_relative(sourceDir);
    if (entry.is_regular_file() && !Hidden(relative))
      files.emplace_back(relative.generic_string(), entry.path());
  }
  // Directory iteration has no fixed order; without sorting, the same tree could give different
  // digests.
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& [name, path] : files) {
    const std::string bytes = ReadWholeFile(path);
    // The NULs, which no path can contain, keep the fields apart: a 3-byte "a.lua" adds its name,
    // NUL, "3", NUL and its MD5.
    all += name + '\0' + std::to_string(bytes.size()) + '\0' + BundleWriter::Md5(bytes).ToString();
  }
  return BundleWriter::Md5(all).ToString();
}

void PackRecord::Write(const fs::path& contentDir, const std::string& kind, const Entry& entry) {
  nlohmann::json record = ReadRecord(contentDir);
  fs::create_directories(contentDir);
  const fs::path content = fs::weakly_canonical(fs::absolute(contentDir));
  // Both paths are absolute and canonical before they are compared: /g/scripts seen from
  // /g/content becomes "../scripts".
  record[kind] = {
      {"source",
       fs::weakly_canonical(fs::absolute(entry.source)).lexically_relative(content).generic_string()},
      {"digest", entry.digest},
      {"options", entry.options},
      {"signed", entry.isSigned}};
  WriteFileIfChanged(contentDir / kFile, record.dump(2) + "\n");
}

std::optional<PackRecord::Entry> PackRecord::Read(const fs::path& contentDir, const std::string& kind) {
  const nlohmann::json record = ReadRecord(contentDir);
  const auto it = record.find(kind);
  if (it == record.end() || !it->is_object()) return std::nullopt;
  try {
    Entry entry;
    entry.source = (fs::weakly_canonical(fs::absolute(contentDir)) / it->at("source").get<std::string>())
                       .lexically_normal();
    entry.digest = it->at("digest").get<std::string>();
    entry.options = it->at("options").get<std::vector<std::string>>();
    // Only "signed" may be absent; a missing source, digest or options, or a wrong type, throws
    // and gives no entry.
    entry.isSigned = it->value("signed", false);
    return entry;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace pack
