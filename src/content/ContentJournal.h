#pragma once
// The commit journal that replaces a content set in the persistent data folder as one step.
// The files of a set are first staged beside it; the journal then lists the moves that put
// them in place and the removals that follow, and is written (by rename) before the first
// step runs. A start that finds a journal finishes it before any bundle is opened, so a crash
// never leaves new bundles beside an old manifest or version file.
//
// File <persistent>/<name>.journal, paths relative to the persistent folder, steps in order:
//   {"steps":[["move","Android.staging/a.bundle","Android/a.bundle"],
//             ["move","res_version.new","res_version"],["remove","Android.staging"]]}
// "move" renames over the target (done already when the source is gone and the target is
// there); "remove" deletes a file or a folder with its contents.

#include <string>
#include <vector>

namespace Velmora {

class ContentJournal {
 public:
  void Move(std::string from, std::string to);
  void Remove(std::string path);

  // Writes the journal as <persistentDir>/<name>.journal, runs every step and deletes the
  // journal. Throws std::runtime_error when a step fails; the journal then stays behind.
  void Commit(const std::string& persistentDir, const std::string& name) const;

  // Finishes every journal an interrupted commit left in the folder, and removes the
  // temporary files of interrupted writes. The host calls this at start, before any
  // persistent bundle is opened. Returns false (and logs why) when a journal could not be
  // finished.
  static bool Recover(const std::string& persistentDir);

 private:
  struct Step {
    std::string op;
    std::string from;
    std::string to;
  };
  static void Run(const std::string& persistentDir, const Step& step);
  static void SyncFolders(const std::string& persistentDir, const std::vector<Step>& steps);
  static void RemoveTemps(const std::string& persistentDir);

  std::vector<Step> steps_;
};

}  // namespace Velmora
