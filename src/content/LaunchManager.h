#pragma once
// Velmora::LaunchManager: keeps the content sets in the persistent data folder in step with
// the app package (extraction) and with the content server (update), reporting each step to
// the scripts as a status text. A component of the main scene; the scripts reach it through
// `instance`.
//
// Both jobs stage new files beside the set's folder and put them in place through a commit
// journal (ContentJournal), so a crash leaves the old set or the new one, never a mix.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

  engine::Routine ExtractRoutine(bool resCurrent, bool scriptCurrent);
  engine::Routine ExtractSet(std::string versionName, std::string folder, VersionData& record, bool& ok);
  engine::Routine UpdateRoutine(std::string url, int32_t resVersion, int32_t patchVersion);
  engine::Routine UpdateSet(std::string url, std::string versionName, std::string folder,
                            const VersionData& local, VersionData& fresh, bool& ok);
  engine::Routine UpdateFile(std::string url, std::string name, std::string md5, std::string folder,
                             std::vector<std::string>& staged, bool& ok);

  void ReportRes(const std::string& status);
  void ReportDownload(const std::string& status);

  // Shared with the completion receiver, which runs on the HTTP client's thread.
  std::shared_ptr<Downloads> downloads_;
  decltype(engine::Wait::EndOfFrame()) wf = engine::Wait::EndOfFrame();
};

}  // namespace Velmora
