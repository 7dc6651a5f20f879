#include "content/LaunchManager.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "common/CommonConfigs.h"
#include "common/Log.h"
#include "content/ContentJournal.h"
#include "content/ContentKeys.h"
#include "content/ThreadManager.h"
#include "content/WebRequest.h"
#include "engine/Application.h"
#include "engine/Dispatcher.h"
#include "engine/Log.h"
#include "engine/PendingWork.h"
#include "engine/SceneObject.h"
#include "formats/ContentFiles.h"
#include "formats/ContentSignature.h"
#include "formats/Md5.h"
#include "formats/Sha256.h"

namespace fs = std::filesystem;

namespace Velmora {
namespace {

constexpr const char* kUpdateFailed = "Update Failed\xEF\xBC\x9A";  // U+FF1A, the full-width colon
constexpr const char* kDownloading = "Downloading\xEF\xBC\x9A";
constexpr const char* kScriptFolder = "Script";
constexpr const char* kStagingSuffix = ".staging";
constexpr const char* kStagedVersionSuffix = ".new";
constexpr const char* kSignatureSuffix = ".sig";

std::string Persistent() {
  return engine::Application::PersistentDataPath();
}
std::string Packaged() {
  return engine::Application::PackagedContentPath();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

// Reads a persistent version file; a missing, unreadable or broken one leaves a new record.
template <class Record>
bool ReadRecord(const std::string& path, Record& record) {
  try {
    record.FromText(ReadWholeFile(path));
    return true;
  } catch (const std::exception& e) {
    GM::Log::w("version file " + path + " is unusable: " + e.what());
    // Clears whatever a parse that broke off midway may have left in the record.
    record = Record{};
    return false;
  }
}

// The version number of the package's own copy of a set, or nullopt when it cannot be read
// (extraction then reports that).
template <class Record, class Number>
std::optional<int32_t> PackagedVersion(const std::string& versionName, Number Record::*number) {
  Record record;
  try {
    record.FromText(ReadWholeFile(Packaged() + "/" + versionName));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The member pointer lets one template serve both records, whose version numbers have different
  // names.
  return record.*number;
}

// A listed name that is also the folder of another listed name, or "" when there is none.
// Both cannot be files of one set.
std::string FolderOfAnotherName(const VersionFiles& files) {
  // Tests each leading folder of each name. With "a/b" and "a/b/c" listed, the second name yields
  // "a", which is not listed, then "a/b", which is, so "a/b" is returned.
  for (const auto& [name, md5] : files)
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      if (files.Find(name.substr(0, slash))) return name.substr(0, slash);
  return {};
}

// True when the file already holds exactly this text, so that writing it would change nothing.
bool Holds(const std::string& path, const std::string& text) {
  try {
    return ReadWholeFile(path) == text;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

struct LaunchManager::Downloads {
  enum class State { Idle, Running, Done, Failed };

  std::mutex lock;
  std::vector<std::string> files;  // downloadFiles
  std::string stagedPath;          // where the running transfer writes
  std::string finalPath;           // where its file goes at the commit
  State state = State::Idle;
  int64_t settledIn = 0;  // the frame being played when the state left Running

  bool updating = false;  // an update routine runs; main thread only

  void SettleLocked(State settled) {
    state = settled;
    settledIn = engine::PendingWork::Frame();
  }
  // What the update routine sees: a transfer that settled while the frame ran is still running
  // for it in an unpaced run, so that the frame it goes on in does not depend on the machine.
  State Current() {
    std::lock_guard guard(lock);
    return state != State::Running && !engine::PendingWork::Visible(settledIn) ? State::Running : state;
  }
};

LaunchManager::LaunchManager() : downloads_(std::make_shared<Downloads>()) {}

void LaunchManager::OnWake() {
  instance = this;
}

void LaunchManager::OnDestroyed() {
  // A newer manager may have taken over the pointer in its OnWake, and must not be cleared by the
  // old one.
  if (instance == this) instance = nullptr;
}

// Any failure to hash is rethrown with a common prefix. ExtractSet takes it to mean the file is
// stale, while UpdateFile fails the update.
std::string LaunchManager::md5file(const std::string& file) {
  try {
    return Md5::OfFile(file);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
  }
}

std::vector<std::string> LaunchManager::downloadFiles() const {
  std::lock_guard guard(downloads_->lock);
  return downloads_->files;
}

void LaunchManager::ReportRes(const std::string& status) {
  // A copy: the receiver may replace itself while it runs.
  if (StatusCallback callback = resStatusCallback) callback(status);
}

void LaunchManager::ReportDownload(const std::string& status) {
  // Copied before the call for the same reason as in ReportRes.
  if (StatusCallback callback = downloadStatusCallback) callback(status);
}

void LaunchManager::CheckExtractResource(StatusCallback onResCallback) {
  resVersionPath = Persistent() + "/res_version";
  scriptVersionPath = Persistent() + "/script_version";
  resStatusCallback = std::move(onResCallback);
  // Comes before the version files are looked at, so that the decisions below do not rest on a
  // commit that was cut off midway.
  ContentJournal::Recover(Persistent());

  bool resCurrent = false;
  bool scriptCurrent = false;
  // If either version file is missing, both flags stay false and both sets are extracted, even if
  // the other file is intact. With both present each set is judged alone: a stored version 5
  // against a packaged 6 is extracted again. When the package's number cannot be read, value_or
  // compares the stored version with itself, so that test passes.
  if (Exists(resVersionPath) && Exists(scriptVersionPath)) {
    // A set older than the package's own copy (a package installed or repacked over an
    // extracted one) is extracted again.
    if (ReadRecord(resVersionPath, resVersionData))
      resCurrent =
          resVersionData.isExtractAll && resVersionData.resVersion >= CommonConfigs::gameResVersionCode &&
          resVersionData.resVersion >=
              PackagedVersion("res_version", &ResVersionData::resVersion).value_or(resVersionData.resVersion);
    if (ReadRecord(scriptVersionPath, scriptVersionData) && scriptVersionData.isExtractAll)
      scriptCurrent = scriptVersionData.patchVersion >= CommonConfigs::gameVersionCode &&
                      scriptVersionData.patchVersion >=
                          PackagedVersion("script_version", &ScriptVersionData::patchVersion)
                              .value_or(scriptVersionData.patchVersion);
    if (resCurrent && scriptCurrent) {
      ReportRes("200");
      return;
    }
  }
  StartRoutine(ExtractRoutine(resCurrent, scriptCurrent));
}

// With both sets outdated the statuses run "res_version", the platform folder, "script_version",
// "Script", "200". A failed set ends the routine at once, so "200" is sent only when nothing
// failed.
engine::Routine LaunchManager::ExtractRoutine(bool resCurrent, bool scriptCurrent) {
  bool ok = true;
  if (!resCurrent) {
    ReportRes("res_version");
    // Passing ok by reference works because this routine, and with it the variable, stays
    // suspended until ExtractSet ends.
    co_await ExtractSet("res_version", CommonConfigs::platformName, resVersionData, ok);
    if (!ok) co_return;
  }
  if (!scriptCurrent) {
    ReportRes("script_version");
    co_await ExtractSet("script_version", kScriptFolder, scriptVersionData, ok);
    if (!ok) co_return;
  }
  ReportRes("200");
  co_await engine::Wait::NextFrame();
}

// Stages the package's manifest, finds persistent files that no longer match the package, then
// commits both changes with the version file. The strings are taken by value so that they live in
// the coroutine's frame across suspensions; record and ok must outlive it.
engine::Routine LaunchManager::ExtractSet(std::string versionName, std::string folder, VersionData& record,
                                          bool& ok) {
  const std::string persistent = Persistent();
  const std::string source = Packaged() + "/" + versionName;
  auto fail = [&](const std::string& path, const std::string& why) {
    GM::Log::e("extraction of " + versionName + " failed: " + why);
    ReportRes(kUpdateFailed + path);
    ok = false;
  };

  std::string text;
  try {
    text = ReadWholeFile(source);
  } catch (const std::exception& e) {
    fail(source, e.what());
    co_return;
  }
  co_await wf;
  try {
    record.FromText(text);
  } catch (const std::exception& e) {
    fail(source, e.what());
    co_return;
  }
  // Whatever the packaged file says, the set counts as extracted only once the steps below have
  // got through.
  record.isExtractAll = false;

  // The manifest bears the name of its folder, as in "Script/Script".
  const std::string manifestSource = Packaged() + "/" + folder + "/" + folder;
  const std::string staging = folder + kStagingSuffix;
  ReportRes(folder);
  std::string manifest;
  try {
    manifest = ReadWholeFile(manifestSource);
  } catch (const std::exception& e) {
    fail(manifestSource, e.what());
    co_return;
  }
  const std::string stagedManifest = persistent + "/" + staging + "/" + folder;
  try {
    // Written to staging and not over the manifest in use, so that a failure before the commit
    // leaves the old one in place.
    WriteFileAtomically(stagedManifest, manifest);
  } catch (const std::exception& e) {
    fail(stagedManifest, e.what());
    co_return;
  }
  co_await wf;

  // A persistent file that the package lists with another MD5 is a download for an older
  // manifest; removing it lets the loaders use the package's copy.
  ContentJournal journal;
  for (const auto& [name, md5] : record.files) {
    // The manifest is skipped because the journal replaces it below. A name that fails the path
    // check is passed over here, whereas UpdateSet rejects the whole set for one.
    if (name == folder || !IsSafeRelativePath(name)) continue;
    const std::string path = persistent + "/" + folder + "/" + name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) continue;
    bool stale = true;  // a file that cannot even be hashed is no use to the loaders either
    try {
      stale = md5file(path) != md5;
    } catch (const std::exception&) {
    }
    if (stale) journal.Remove(folder + "/" + name);
  }
  // Both flags are set before ToText, so that the stored version file carries them and the next
  // start can find the set current.
  record.isExtractAll = true;
  record.isDownloadAll = true;
  try {
    const std::string text = record.ToText();
    // Moved out of staging before the staging folder is removed further down; the other order
    // would delete the manifest first.
    journal.Move(staging + "/" + folder, folder + "/" + folder);
    if (!Holds(persistent + "/" + versionName, text)) {
      WriteFileAtomically(persistent + "/" + versionName + kStagedVersionSuffix, text);
      journal.Move(versionName + kStagedVersionSuffix, versionName);
    }
    // Downloads staged for an older manifest go with it.
    journal.Remove(staging);
    journal.Commit(persistent, folder);
  } catch (const std::exception& e) {
    record.isExtractAll = false;
    fail(persistent + "/" + versionName, e.what());
    co_return;
  }
  co_await engine::Wait::NextFrame();
}

void LaunchManager::CheckUpdate(const std::string& url, StatusCallback onUpadateCallback, int32_t resVersion,
                                int32_t patchVersion) {
  // Takes effect at once: a run still in progress sends its remaining download statuses to the new
  // callback.
  downloadStatusCallback = std::move(onUpadateCallback);
  StartRoutine(UpdateRoutine(url, resVersion, patchVersion));
}

engine::Routine LaunchManager::UpdateRoutine(std::string url, int32_t resVersion, int32_t patchVersion) {
  // One run at a time: a second CheckUpdate waits for the running one to end.
  std::shared_ptr<Downloads> downloads = downloads_;
  while (downloads->updating) co_await engine::Wait::NextFrame();
  downloads->updating = true;
  struct EndRun {
    std::shared_ptr<Downloads> downloads;
    ~EndRun() { downloads->updating = false; }
  } endRun{downloads};

  static bool warnedUnsigned = false;
  if (ContentKeys::Trusted().empty() && !warnedUnsigned) {
    warnedUnsigned = true;
    engine::Log::Warning(
        "content updates are taken unsigned: the game trusts no signing key, so anyone between it and " +
        url + " can change its scripts");
  }

  // Both sets go in place together, once both are complete and checked: a failure in the
  // second leaves the first as it was too, its checked downloads staged for the next run.
  bool ok = true;
  PendingCommit commit;
  if (resVersionData.resVersion < resVersion || !resVersionData.isDownloadAll) {
    ReportDownload("Update resource...");
    ResVersionData fresh;
    co_await UpdateSet(url, "res_version", CommonConfigs::platformName, resVersionData, fresh,
                       resVersionData.resVersion, fresh.resVersion, commit, ok);
    if (!ok) co_return;
  }
  if (scriptVersionData.patchVersion < patchVersion || !scriptVersionData.isDownloadAll) {
    ReportDownload("Update script...");
    ScriptVersionData fresh;
    co_await UpdateSet(url, "script_version", kScriptFolder, scriptVersionData, fresh,
                       scriptVersionData.patchVersion, fresh.patchVersion, commit, ok);
    if (!ok) co_return;
  }
  if (!commit.address.empty()) {
    try {
      // The downloads reach the disk before the journal that puts them in place.
      for (const auto& staging : commit.stagings)
        if (Exists(staging)) SyncFileSystem(staging);
      for (const auto& [path, text] : commit.versions) WriteFileAtomically(path, text);
      commit.journal.Commit(Persistent(), "update");
    } catch (const std::exception& e) {
      GM::Log::e(std::string("update commit failed: ") + e.what());
      ReportRes(kUpdateFailed + commit.address);
      co_return;
    }
  }
  ThreadManager::Instance()->Dispose();
  ReportDownload("200");
  co_await engine::Wait::NextFrame();
}

engine::Routine LaunchManager::UpdateSet(std::string url, std::string versionName, std::string folder,
                                         const VersionData& local, VersionData& fresh,
                                         const int32_t& localNumber, const int32_t& freshNumber,
                                         PendingCommit& commit, bool& ok) {
  const std::string address = fmt::format("{0}/{1}", url, versionName);
  auto fail = [&](const std::string& reported, const std::string& why) {
    GM::Log::e("update of " + versionName + " failed: " + why);
    ReportRes(kUpdateFailed + reported);
    ok = false;
  };

  const std::vector<SigningKey>& keys = ContentKeys::Trusted();
  const std::string signatureAddress = address + kSignatureSuffix;
  auto request = WebRequest::Get(address);
  auto signatureRequest = keys.empty() ? nullptr : WebRequest::Get(signatureAddress);
  co_await *request;
  if (signatureRequest) co_await *signatureRequest;
  if (!request->Error().empty()) {
    fail(address, request->Error());
    co_return;
  }
  if (signatureRequest && !signatureRequest->Error().empty()) {
    fail(address, "its signature " + signatureAddress + " cannot be fetched: " + signatureRequest->Error());
    co_return;
  }
  std::vector<std::string> sha256s;  // of the listed files, when signed
  try {
    fresh.FromText(request->Text());
    if (signatureRequest)
      sha256s =
          ContentSignature::Verify(versionName, request->Text(), fresh.files, signatureRequest->Text(), keys);
  } catch (const std::exception& e) {
    fail(address, e.what());
    co_return;
  }
  // An older set stays signed for good: taking one would let a replay of it undo a fix.
  if (signatureRequest && freshNumber < localNumber) {
    fail(address, "the signed set is version " + std::to_string(freshNumber) + ", older than the local " +
                      std::to_string(localNumber));
    co_return;
  }
  fresh.isExtractAll = true;
  // Names become local paths: one that could leave the set's folder fails the whole set
  // before anything is written.
  for (const auto& [name, md5] : fresh.files) {
    if (!IsSafeRelativePath(name)) {
      fail(fmt::format("{0}/{1}/{2}", url, folder, name), "unsafe file name");
      co_return;
    }
  }
  if (std::string both = FolderOfAnotherName(fresh.files); !both.empty()) {
    fail(address, "'" + both + "' is listed both as a file and as the folder of other files");
    co_return;
  }

  std::vector<std::string> staged;
  size_t index = 0;
  for (const auto& [name, md5] : fresh.files) {
    const std::string sha256 = sha256s.empty() ? std::string() : sha256s[index];
    ++index;
    const std::string* known = local.files.Find(name);
    if (known && *known == md5) continue;
    co_await UpdateFile(url, name, md5, sha256, folder, staged, ok);
    if (!ok) co_return;
  }
  fresh.isDownloadAll = true;

  const std::string persistent = Persistent();
  const std::string staging = folder + kStagingSuffix;
  const std::string text = fresh.ToText();
  const bool changed = !Holds(persistent + "/" + versionName, text);
  if (staged.empty() && !changed && !Exists(persistent + "/" + staging)) co_return;
  for (const auto& name : staged) commit.journal.Move(staging + "/" + name, folder + "/" + name);
  if (changed) {
    commit.journal.Move(versionName + kStagedVersionSuffix, versionName);
    commit.versions.emplace_back(persistent + "/" + versionName + kStagedVersionSuffix, text);
  }
  commit.journal.Remove(staging);
  commit.stagings.push_back(persistent + "/" + staging);
  commit.address = address;
}

engine::Routine LaunchManager::UpdateFile(std::string url, std::string name, std::string md5,
                                          std::string sha256, std::string folder,
                                          std::vector<std::string>& staged, bool& ok) {
  const std::string persistent = Persistent();
  const std::string localPath = persistent + "/" + folder + "/" + name;
  const std::string stagedPath = persistent + "/" + folder + kStagingSuffix + "/" + name;
  const std::string address = fmt::format("{0}/{1}/{2}", url, folder, name);
  auto fail = [&](const std::string& why) {
    GM::Log::e("update of " + folder + "/" + name + " failed: " + why);
    ReportRes(kUpdateFailed + address);
    ok = false;
  };
  try {
    if (Exists(localPath) && md5file(localPath) == md5) co_return;
    // A staged file may be what a killed run left unchecked: it counts only with both digests.
    if (Exists(stagedPath) && md5file(stagedPath) == md5 &&
        (sha256.empty() || Sha256::OfFile(stagedPath) == sha256)) {
      staged.push_back(name);
      co_return;
    }
  } catch (const std::exception& e) {
    fail(e.what());
    co_return;
  }

  ReportDownload(kDownloading + name);
  std::error_code ec;
  fs::create_directories(fs::path(stagedPath).parent_path(), ec);
  {
    std::lock_guard guard(downloads_->lock);
    downloads_->stagedPath = stagedPath;
    downloads_->finalPath = localPath;
    downloads_->state = Downloads::State::Running;
  }
  std::weak_ptr<engine::Component> self = Object().ComponentPtr(this);
  std::vector<std::string> params{url + "/" + EscapeUrlPath(folder + "/" + name), stagedPath, md5};
  if (!sha256.empty()) params.push_back(sha256);
  ThreadManager::Instance()->AddEvent(
      ThreadEvent{NotiConst::UPDATE_DOWNLOAD, std::move(params)},
      [downloads = downloads_, self](NotiData data) {
        if (data.evName == NotiConst::UPDATE_DOWNLOAD) {
          std::string path;
          {
            std::lock_guard guard(downloads->lock);
            if (downloads->state != Downloads::State::Running || data.evParam != downloads->stagedPath)
              return;
            path = downloads->finalPath;
            downloads->files.push_back(path);
          }
          engine::Dispatcher::Post([self, path] {
            auto component = self.lock();
            if (component && !component->IsDestroyed())
              static_cast<LaunchManager*>(component.get())->ReportDownload(path);
          });
          // Set after the post, so that a routine that sees Done finds the status queued.
          std::lock_guard guard(downloads->lock);
          downloads->SettleLocked(Downloads::State::Done);
        } else if (data.evName == NotiConst::UPDATE_FAILED) {
          std::lock_guard guard(downloads->lock);
          if (downloads->state == Downloads::State::Running && data.evParam == downloads->stagedPath)
            downloads->SettleLocked(Downloads::State::Failed);
        }
      });

  Downloads::State state;
  while ((state = downloads_->Current()) == Downloads::State::Running) co_await wf;
  if (state == Downloads::State::Failed) {
    fail("the download failed");
    co_return;
  }
  // The dispatcher runs the queued completion status before routines resume.
  co_await engine::Wait::NextFrame();
  staged.push_back(name);
}

}  // namespace Velmora
