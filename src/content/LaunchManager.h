#pragma once
// Velmora::LaunchManager: keeps the content sets in the persistent data folder in step with
// the app package (extraction) and with the content server (update), reporting each step to
// the scripts as a status text. A component of the main scene; the scripts reach it through
// `instance`.
//
// Both jobs stage new files beside the set's folder and put them in place through a commit
// journal (ContentJournal), so a crash leaves the old set or the new one, never a mix.
//
// A game that trusts signing keys (ContentKeys) takes a server's set only with its signature
// (ContentSignature): the version file is checked against it before anything is compared,
// and every download against the SHA-256 it gives before the set is committed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/ContentJournal.h"
#include "engine/Component.h"
#include "engine/Routine.h"
#include "formats/VersionData.h"

namespace Velmora {

class LaunchManager : public engine::Component {
 public:
  using StatusCallback = std::function<void(const std::string&)>;

  // The component that woke last; cleared when that component is destroyed.
  static inline LaunchManager* instance = nullptr;

  StatusCallback resStatusCallback;
  StatusCallback downloadStatusCallback;
  std::string resVersionPath;
  std::string scriptVersionPath;
  ResVersionData resVersionData;
  ScriptVersionData scriptVersionData;

  LaunchManager();

  // Makes the persistent content current with the package; reports on onResCallback.
  void CheckExtractResource(StatusCallback onResCallback);
  // Brings each content set up to the given version from the server at url (no trailing
  // "/"); reports on onUpadateCallback, and failures on the extraction callback.
  void CheckUpdate(const std::string& url, StatusCallback onUpadateCallback, int32_t resVersion,
                   int32_t patchVersion);

  // MD5 of a whole file as 32 lower-case hex digits; throws std::runtime_error
  // "md5file() fail, error:<reason>".
  static std::string md5file(const std::string& file);

  // The local paths whose download completed in this process, in order.
  std::vector<std::string> downloadFiles() const;

 protected:
  void OnWake() override;
  void OnDestroyed() override;

 private:
  struct Downloads;
  // What an update puts in place at its end: the journal's steps, the version files to write
  // first (path, text), the staging folders, and the address of the last set it holds.
  struct PendingCommit {
    ContentJournal journal;
    std::vector<std::pair<std::string, std::string>> versions;
    std::vector<std::string> stagings;
    std::string address;
  };

  engine::Routine ExtractRoutine(bool resCurrent, bool scriptCurrent);
  engine::Routine ExtractSet(std::string versionName, std::string folder, VersionData& record, bool& ok);
  engine::Routine UpdateRoutine(std::string url, int32_t resVersion, int32_t patchVersion);
  // localNumber and freshNumber are the version numbers of local and fresh.
  engine::Routine UpdateSet(std::string url, std::string versionName, std::string folder,
                            const VersionData& local, VersionData& fresh, const int32_t& localNumber,
                            const int32_t& freshNumber, PendingCommit& commit, bool& ok);
  engine::Routine UpdateFile(std::string url, std::string name, std::string md5, std::string sha256,
                             std::string folder, std::vector<std::string>& staged, bool& ok);

  void ReportRes(const std::string& status);
  void ReportDownload(const std::string& status);

  // Shared with the completion receiver, which runs on the HTTP client's thread.
  std::shared_ptr<Downloads> downloads_;
  decltype(engine::Wait::EndOfFrame()) wf = engine::Wait::EndOfFrame();
};

}  // namespace Velmora
