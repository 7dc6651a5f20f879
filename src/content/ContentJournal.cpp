#include "content/ContentJournal.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "formats/ContentFiles.h"

namespace fs = std::filesystem;

namespace Velmora {
namespace {

constexpr const char* kExtension = ".journal";

void CheckPath(const std::string& path) {
  if (!IsSafeRelativePath(path))
    throw std::runtime_error("journal path '" + path + "' leaves the data folder");
}

}  // namespace

// Both paths are checked before the step is added, so a refused move leaves the list unchanged.
void ContentJournal::Move(std::string from, std::string to) {
  CheckPath(from);
  CheckPath(to);
  steps_.push_back({"move", std::move(from), std::move(to)});
}

void ContentJournal::Remove(std::string path) {
  CheckPath(path);
  steps_.push_back({"remove", std::move(path), {}});
}

void ContentJournal::Commit(const std::string& persistentDir, const std::string& name) const {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& s : steps_)
    list.push_back(s.op == "move" ? nlohmann::json{s.op, s.from, s.to} : nlohmann::json{s.op, s.from});
  std::string journal = persistentDir + "/" + name + kExtension;
  // The point of no return: a failure before this leaves the installed files untouched, while
  // after it the journal on disk is enough to finish the job.
  WriteFileAtomically(journal, nlohmann::json{{"steps", list}}.dump());
  for (const auto& s : steps_) Run(persistentDir, s);
  SyncFolders(persistentDir, steps_);
  // Has to come after the folder flush; with the journal gone, nothing could redo a rename that a
  // power cut had undone.
  fs::remove(journal);
}

void ContentJournal::SyncFolders(const std::string& persistentDir, const std::vector<Step>& steps) {
  // The renames are durable only once the folders that received them are; until then a power
  // cut may undo some, and the journal, still there, redoes them at the next start.
  std::set<fs::path> folders;
  // The set holds each folder once, so a hundred moves into "Android" cost one flush. A move
  // counts the folder it arrives in, a removal the one it deletes from.
  for (const auto& s : steps) {
    if (s.op == "move")
      folders.insert((fs::path(persistentDir) / s.to).parent_path());
    else
      folders.insert((fs::path(persistentDir) / s.from).parent_path());
  }
  for (const auto& folder : folders) SyncToDisk(folder.string());
}

// Running a finished step again changes nothing, which recovery depends on. Removing an absent
// path is not an error, and a move whose source is gone but whose target exists counts as done.
void ContentJournal::Run(const std::string& persistentDir, const Step& step) {
  fs::path root(persistentDir);
  if (step.op == "remove") {
    fs::remove_all(root / step.from);
    return;
  }
  fs::path from = root / step.from;
  fs::path to = root / step.to;
  std::error_code ec;
  // The source is looked at first: while it exists the move is still due, even if an older target
  // is in place. With both missing, the content is lost and the step fails.
  if (!fs::exists(from, ec)) {
    if (fs::exists(to, ec)) return;
    throw std::runtime_error("'" + step.from + "' is gone and '" + step.to + "' was never put in place");
  }
  fs::create_directories(to.parent_path());
  fs::rename(from, to, ec);
  if (ec) throw std::runtime_error("cannot move '" + step.from + "' to '" + step.to + "': " + ec.message());
}

bool ContentJournal::Recover(const std::string& persistentDir) {
  std::error_code ec;
  if (!fs::is_directory(persistentDir, ec)) return true;
  std::vector<std::string> journals;
  // The names are collected before any step runs, because the steps add and remove entries in the
  // very folder being listed.
  for (const auto& entry : fs::directory_iterator(persistentDir, ec))
    if (entry.is_regular_file(ec) && entry.path().extension() == kExtension) journals.push_back(entry.path());
  // Directory order is unspecified; sorting makes several journals finish in the same order on
  // every start.
  std::sort(journals.begin(), journals.end());
  bool finished = true;
  for (const auto& journal : journals) {
    // One failing journal does not hold up the others. It stays on disk, so the next start tries
    // it again.
    try {
      auto node = nlohmann::json::parse(ReadWholeFile(journal));
      std::vector<Step> steps;
      for (const auto& s : node.at("steps")) {
        Step step{s.at(0).get<std::string>(), s.at(1).get<std::string>(), {}};
        CheckPath(step.from);
        if (step.op == "move") {
          step.to = s.at(2).get<std::string>();
          CheckPath(step.to);
        } else if (step.op != "remove") {
          throw std::runtime_error("unknown step '" + step.op + "'");
        }
        Run(persistentDir, step);
        // Kept for the flush below, and added after Run because the step is moved from.
        steps.push_back(std::move(step));
      }
      SyncFolders(persistentDir, steps);
      fs::remove(journal);
      engine::Log::Info("finished the interrupted content commit " + journal);
    } catch (const std::exception& e) {
      engine::Log::Error("cannot finish the content commit " + journal + ": " + e.what());
      finished = false;
    }
  }
  // Runs even when a journal failed, and has no influence on the result.
  RemoveTemps(persistentDir);
  return finished;
}

// Looks in the persistent folder and in its direct subfolders with the extension ".staging", such
// as "Android.staging", but no deeper.
void ContentJournal::RemoveTemps(const std::string& persistentDir) {
  // Atomic writes go to the folder itself (version files, journals) and to the staging
  // folders of the sets (manifests); a kill between a write's create and rename leaves its
  // temporary file there.
  size_t removed = RemoveLeftoverTemps(persistentDir);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(persistentDir, ec))
    if (entry.is_directory(ec) && entry.path().extension() == ".staging")
      removed += RemoveLeftoverTemps(entry.path().string());
  if (removed > 0)
    engine::Log::Info("removed " + std::to_string(removed) + " temporary files of interrupted writes in " +
                      persistentDir);
}

}  // namespace Velmora
