// Extraction and update against a real HTTP server on 127.0.0.1, driven by a real player:
// the exact statuses on both callbacks, the persistent folder afterwards, and the faults a
// broken or hostile server or an interrupted run must not turn into a corrupt content set.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <set>

#include "ContentTestSupport.h"
#include "common/CommonConfigs.h"
#include "content/ContentJournal.h"
#include "content/ThreadManager.h"
#include "support/ChildProcess.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// The content sets of a data folder, without the downloads staged for a later run.
std::map<std::string, std::string> LiveContent(const std::string& root) {
  auto files = Snapshot(root);
  // Matches anywhere in the path, so "Android.staging/a.bundle" is dropped while
  // "Android/a.bundle" stays.
  std::erase_if(files, [](const auto& file) { return file.first.find(".staging/") != std::string::npos; });
  return files;
}

// Tells whether an update is over. A failure is looked for on the extraction callback, where
// CheckUpdate reports it, and success on the update callback. The "200" that extraction left in
// res therefore does not count as the end of the update.
bool Ended(const Statuses& res, const Statuses& update) {
  for (const auto& s : res.seen)
    if (s.rfind(kUpdateFailed, 0) == 0) return true;
  return update.Has("200");
}

// Sets up a package at versions 2 and 21, an empty persistent folder and a server at versions 3
// and 22. The served sets differ from the packaged ones in a.bundle and l_main.sc alone, so a full
// update has exactly two files to fetch.
class LaunchManagerTest : public ::testing::Test {
 protected:
  TempDir packaged;
  TempDir persistent;
  TempDir served;
  SetFiles res1{{{"Android", "manifest-1"}, {"a.bundle", "bundle-a-1"}, {"b.bundle", "bundle-b-1"}}};
  SetFiles scripts1{{{"Script", "script-manifest-1"}, {"l_main.sc", "main-1"}}};
  // Tests change entries by position: index 1 is a.bundle and index 2 is b.bundle, so the order
  // here matters.
  SetFiles res2{{{"Android", "manifest-1"}, {"a.bundle", "bundle-a-2"}, {"b.bundle", "bundle-b-1"}}};
  SetFiles scripts2{{{"Script", "script-manifest-1"}, {"l_main.sc", "main-2"}}};
  // One server is shared between tests, which is why SetUp and TearDown both reset it.
  TestServer* server = &SharedServer();

  void SetUp() override {
    WriteContent(packaged.Path(), 2, res1, 21, scripts1);
    WriteContent(served.Path(), 3, res2, 22, scripts2);
    server->Reset(served.Path());
  }
  void TearDown() override {
    // The server and the ThreadManager instance outlive the test, so neither may carry its state
    // into the next one.
    server->Reset("");
    ThreadManager::Instance()->Dispose();
  }

  std::string P(const std::string& rel) const { return persistent.Path() + "/" + rel; }
  std::string Url() const { return server->Address(); }

  // Runs extraction until "200" or a failure, without saying which it was; the caller checks that.
  // The same res must go on to Update, because update failures arrive on this callback.
  void Extract(Game& game, Statuses& res) {
    game.Launch().CheckExtractResource(res.Callback());
    // A failed ASSERT here only leaves this helper; the calling test goes on.
    ASSERT_TRUE(game.StepUntil([&] { return res.Has("200") || Ended(res, Statuses{}); }));
  }
  // Runs CheckUpdate until "200" or a failure, then a few frames more.
  void Update(Game& game, Statuses& res, Statuses& update, int32_t resVersion = 3,
              int32_t patchVersion = 22) {
    // Both lists may already hold results of earlier calls, such as the "200" of extraction or of
    // a previous update. Only entries added after these sizes can end the wait.
    size_t resBefore = res.seen.size();
    size_t updateBefore = update.seen.size();
    game.Launch().CheckUpdate(Url(), update.Callback(), resVersion, patchVersion);
    ASSERT_TRUE(game.StepUntil([&] {
      return (update.seen.size() > updateBefore && update.seen.back() == "200") ||
             (res.seen.size() > resBefore && res.seen.back().rfind(kUpdateFailed, 0) == 0);
    }));
    // A status sent after the final one would show up in these frames and break the callers' exact
    // comparisons.
    game.StepFrames(5);
  }
  // Replaces the resource version file and the files it lists. The script set stays as it was, and
  // no signature is written.
  void ServeResSet(const SetFiles& set, int32_t resVersion = 3) {
    WriteFile(served / "res_version", ResVersionText(resVersion, set));
    for (const auto& [name, bytes] : set.files) WriteFile(served / ("Android/" + name), bytes);
  }
  // Leaves out the version files and their signatures, so what remains is the downloads of the
  // sets' own files, in order of arrival.
  std::vector<std::string> FileRequests() {
    std::vector<std::string> files;
    for (const auto& r : server->Requests())
      if (r != "/res_version" && r != "/script_version" && !r.ends_with("_version.sig")) files.push_back(r);
    return files;
  }
};

TEST_F(LaunchManagerTest, FirstRunThenUpdateReportsExactlyTheStatusesInOrder) {
  Game game(packaged.Path(), persistent.Path());
  EXPECT_EQ(LaunchManager::instance, &game.Launch());
  Statuses res;
  Extract(game, res);
  EXPECT_EQ(res.seen,
            (std::vector<std::string>{"res_version", "Android", "script_version", "Script", "200"}));
  EXPECT_EQ(ReadFile(P("Android/Android")), "manifest-1");
  EXPECT_EQ(ReadFile(P("Script/Script")), "script-manifest-1");
  EXPECT_FALSE(fs::exists(P("Android/a.bundle")));  // bundles stay in the package
  std::set<std::string> top;
  for (const auto& entry : fs::directory_iterator(persistent.Path())) top.insert(entry.path().filename());
  // An exact listing, so a staging folder or journal left by extraction would fail here.
  EXPECT_EQ(top, (std::set<std::string>{"Android", "Script", "res_version", "script_version"}));
  ResVersionData extracted;
  extracted.FromText(ReadFile(P("res_version")));
  // Extraction marks the set as downloaded too: nothing needs fetching until a newer version is
  // asked for.
  EXPECT_TRUE(extracted.isExtractAll && extracted.isDownloadAll);
  EXPECT_EQ(extracted.resVersion, 2);

  Statuses update;
  Update(game, res, update);
  // A download gives two statuses: its name when it starts and its final path when it is complete.
  // The path is reported while the bytes are still in the staging folder.
  EXPECT_EQ(update.seen, (std::vector<std::string>{
                             "Update resource...", kDownloading + "a.bundle", P("Android/a.bundle"),
                             "Update script...", kDownloading + "l_main.sc", P("Script/l_main.sc"), "200"}));
  // Still the five statuses of extraction: a successful update adds nothing to the extraction
  // callback.
  EXPECT_EQ(res.seen.size(), 5u);
  EXPECT_EQ(FileRequests(), (std::vector<std::string>{"/Android/a.bundle", "/Script/l_main.sc"}));
  EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-2");
  EXPECT_EQ(ReadFile(P("Script/l_main.sc")), "main-2");
  ResVersionData written;
  written.FromText(ReadFile(P("res_version")));
  EXPECT_TRUE(written.isExtractAll && written.isDownloadAll);
  EXPECT_EQ(written.resVersion, 3);
  // The record lists the whole set, the manifest and both bundles, and not just the one file that
  // was fetched.
  EXPECT_EQ(written.files.size(), 3u);
  ScriptVersionData script;
  script.FromText(ReadFile(P("script_version")));
  EXPECT_EQ(script.patchVersion, 22);
  EXPECT_EQ(game.Launch().downloadFiles(),
            (std::vector<std::string>{P("Android/a.bundle"), P("Script/l_main.sc")}));
  // Nothing of the commit is left behind.
  EXPECT_EQ(Snapshot(persistent.Path()).size(), 6u);

  // A second update in the same process, after the server changed a bundle again: the
  // worker disposed by the first run starts again.
  SetFiles res3 = res2;
  res3.files[1].second = "bundle-a-3";
  ServeResSet(res3, 4);
  // Forgets the first update's requests, so that FileRequests below shows the second one's alone.
  server->ClearRequests();
  Statuses again;
  Update(game, res, again, 4, 22);
  // The script version is still 22, so its step is announced but fetches nothing.
  EXPECT_EQ(again.seen, (std::vector<std::string>{"Update resource...", kDownloading + "a.bundle",
                                                  P("Android/a.bundle"), "Update script...", "200"}));
  EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-3");
  EXPECT_EQ(FileRequests(), (std::vector<std::string>{"/Android/a.bundle"}));
}

TEST_F(LaunchManagerTest, ExtractionIsIdempotentAcrossStarts) {
  {
    // The first game is gone before the second one starts on the same folder, as with two runs of
    // the program.
    Game game(packaged.Path(), persistent.Path());
    Statuses res;
    Extract(game, res);
  }
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  // Called directly and not through Extract, because the status must be there when the call
  // returns, before any frame is stepped.
  game.Launch().CheckExtractResource(res.Callback());
  EXPECT_EQ(res.seen, (std::vector<std::string>{"200"}));  // at once, no routine
}

TEST_F(LaunchManagerTest, AnOlderResourceSetIsExtractedAgainAndOnlyItsStaleDownloadsGo) {
  Velmora::ResVersionData old;
  // Both flags say the set is complete, so its version, 1 against the package's 2, is what makes
  // it out of date.
  old.isExtractAll = old.isDownloadAll = true;
  old.resVersion = 1;
  WriteFile(P("res_version"), old.ToText());
  WriteFile(P("script_version"), ScriptVersionText(21, scripts1));
  {
    // Reads the text back to set both flags, so the script set counts as complete at the package's
    // version 21. That is why no script status is expected below.
    ScriptVersionData current;
    current.FromText(ReadFile(P("script_version")));
    current.isExtractAll = current.isDownloadAll = true;
    WriteFile(P("script_version"), current.ToText());
  }
  WriteFile(P("Android/Android"), "manifest-0");
  WriteFile(P("Android/a.bundle"), "bundle-a-0");  // listed by the package with another MD5
  WriteFile(P("Android/b.bundle"), "bundle-b-1");  // the package's own bytes
  WriteFile(P("Android/extra.bundle"), "extra");   // not listed by the package

  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  EXPECT_EQ(res.seen, (std::vector<std::string>{"res_version", "Android", "200"}));
  EXPECT_EQ(ReadFile(P("Android/Android")), "manifest-1");
  // The download is removed because its MD5 is not the one the package lists. b.bundle matches the
  // list and extra.bundle is not on it, so both stay.
  EXPECT_FALSE(fs::exists(P("Android/a.bundle")));
  EXPECT_EQ(ReadFile(P("Android/b.bundle")), "bundle-b-1");
  EXPECT_EQ(ReadFile(P("Android/extra.bundle")), "extra");
}

TEST_F(LaunchManagerTest, EqualVersionsWithCompleteDownloadsFetchNothing) {
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  Statuses update;
  // Asks for the versions just extracted. The server holds newer ones, but not even its version
  // files may be requested.
  Update(game, res, update, 2, 21);
  EXPECT_EQ(update.seen, (std::vector<std::string>{"200"}));
  EXPECT_TRUE(server->Requests().empty());
}

TEST_F(LaunchManagerTest, FilesAlreadyOnDiskWithTheListedMd5AreNotFetched) {
  SetFiles res = res2;
  res.files.push_back({"new.bundle", "brand-new"});
  ServeResSet(res);
  Game game(packaged.Path(), persistent.Path());
  Statuses statuses;
  Extract(game, statuses);
  // Written after extraction, so the local record still lists the MD5 of "bundle-a-1". The bytes
  // on disk must decide, not the record.
  WriteFile(P("Android/a.bundle"), "bundle-a-2");
  WriteFile(P("Android/new.bundle"), "brand-new");  // not in the local record at all

  Statuses update;
  Update(game, statuses, update);
  EXPECT_EQ(update.seen,
            (std::vector<std::string>{"Update resource...", "Update script...", kDownloading + "l_main.sc",
                                      P("Script/l_main.sc"), "200"}));
  EXPECT_EQ(FileRequests(), (std::vector<std::string>{"/Script/l_main.sc"}));
  ResVersionData written;
  written.FromText(ReadFile(P("res_version")));
  // The new record must list the file although it was never downloaded.
  ASSERT_NE(written.files.Find("new.bundle"), nullptr);
  EXPECT_EQ(*written.files.Find("new.bundle"), Md5Of("brand-new"));
}

TEST_F(LaunchManagerTest, AnUpperCaseMd5OnTheServerIsDownloadedOnEveryUpdate) {
  Velmora::ResVersionData listed;
  listed.FromText(ResVersionText(3, res2));
  std::string upper = Md5Of("bundle-a-2");
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  listed.files.Set("a.bundle", upper);
  // The served bytes stay correct and only the letter case of one listed MD5 changes.
  WriteFile(served / "res_version", listed.ToText());

  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  // The second round asks for the same versions as the first and must fetch a.bundle again. The
  // finished download is accepted in spite of the upper-case digits, while the file already on
  // disk is not taken as a match.
  for (int round = 0; round < 2; ++round) {
    Statuses update;
    Update(game, res, update);
    EXPECT_TRUE(update.Has(kDownloading + "a.bundle")) << round;
    EXPECT_TRUE(update.Has("200")) << round;
  }
  EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-2");
}

TEST_F(LaunchManagerTest, AnUnusableServerVersionFileFailsOnTheExtractionCallback) {
  // Two kinds of bad answer: an error status, and a 200 whose text is not a usable version record,
  // either because it is no JSON or because its shape is wrong.
  struct Case {
    const char* what;
    TestServer::Handler answer;
  } cases[] = {
      {"404", TestServer::Status(404)},
      {"500", TestServer::Status(500)},
      {"not JSON", TestServer::Body("<html>")},
      {"an array", TestServer::Body("[]")},
      {"wrong types", TestServer::Body(R"({"files":{"a.bundle":1}})")},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so that one failure cannot influence the next.
    TempDir data;
    Game game(packaged.Path(), data.Path());
    Statuses res;
    Extract(game, res);
    // Taken after extraction and before the update, so it holds exactly what a failed update must
    // leave behind.
    auto before = Snapshot(data.Path());
    server->Override("/res_version", c.answer);
    Statuses update;
    Update(game, res, update);
    // The failure names the version file's address and arrives on the extraction callback. The
    // update callback stops after announcing its first step.
    EXPECT_EQ(res.seen.back(), kUpdateFailed + Url() + "/res_version") << c.what;
    EXPECT_EQ(update.seen, (std::vector<std::string>{"Update resource..."})) << c.what;
    EXPECT_EQ(Snapshot(data.Path()), before) << c.what;
  }

  TempDir data;
  Game game(packaged.Path(), data.Path());
  Statuses res;
  Extract(game, res);
  Statuses update;
  // The Update helper passes the test server's address, so an address where the connection itself
  // fails needs a direct call.
  game.Launch().CheckUpdate("http://127.0.0.1:1", update.Callback(), 3, 22);
  // Six statuses: the five of extraction and then the failure.
  ASSERT_TRUE(game.StepUntil([&] { return res.seen.size() == 6; }));
  EXPECT_EQ(res.seen.back(), kUpdateFailed + "http://127.0.0.1:1/res_version");
  game.StepFrames(5);
  EXPECT_EQ(update.seen, (std::vector<std::string>{"Update resource..."}));
}

TEST_F(LaunchManagerTest, UnusableFileListsFailTheUpdateBeforeAnythingIsWritten) {
  struct Case {
    std::vector<std::string> added;
    std::string failed;  // the address in "Update Failed："
  };
  std::vector<Case> cases;
  // Names that are absolute, step upwards, use backslashes or have empty or dot parts. They are
  // std::string values because the last one contains a zero byte: with its length of 3 given it
  // stays whole, where a plain literal would end at "a". Each of them is reported under its own
  // address.
  for (const auto& name :
       {std::string(""), std::string("/tmp/evil"), std::string("..\\evil"), std::string("../evil"),
        std::string("sub/../../evil"), std::string("./a.bundle"), std::string("a//b"), std::string("dir/"),
        std::string(".."), std::string("a\0b", 3)})
    cases.push_back({{name}, "/Android/" + name});
  // A name that is also the folder of other listed names, before them and after them.
  cases.push_back({{"notes", "notes/timetable.txt"}, "/res_version"});
  // No single name is wrong here. "notes" cannot be both a file and a folder, so the failure names
  // the version file that lists them together.
  cases.push_back({{"notes/a.txt", "notes/b.txt", "notes"}, "/res_version"});
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.added));
    SetFiles hostile = res2;
    // The bad names come after the valid ones, so a.bundle would be fetched first if names were
    // checked one at a time during the downloads.
    for (const auto& name : c.added) hostile.files.push_back({name, "payload"});
    WriteFile(served / "res_version", ResVersionText(3, hostile));
    TempDir data;
    Game game(packaged.Path(), data.Path());
    Statuses res;
    Extract(game, res);
    auto before = Snapshot(data.Path());
    server->ClearRequests();
    Statuses update;
    Update(game, res, update);
    EXPECT_EQ(res.seen.back(), kUpdateFailed + Url() + c.failed);
    EXPECT_EQ(update.seen, (std::vector<std::string>{"Update resource..."}));
    // One request shows that the whole list was judged before the first download.
    EXPECT_EQ(server->Requests(), (std::vector<std::string>{"/res_version"}));
    EXPECT_EQ(Snapshot(data.Path()), before);
  }
}

TEST_F(LaunchManagerTest, ALocalFileThatCannotBeHashedFailsTheUpdateWithItsAddress) {
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  // Makes a.bundle a folder with something in it, so it exists but cannot be read as a file. That
  // must end the update and not count as a missing file to fetch.
  fs::create_directories(P("Android/a.bundle/in-the-way"));
  Statuses update;
  Update(game, res, update);
  EXPECT_EQ(res.seen.back(), kUpdateFailed + Url() + "/Android/a.bundle");
  EXPECT_EQ(update.seen, (std::vector<std::string>{"Update resource..."}));
}

TEST_F(LaunchManagerTest, AStartRemovesTheTemporaryFilesOfInterruptedWrites) {
  // The names end in ".tmp" and six letters or digits, and belong to the version files, the
  // journal or the staging folder.
  const std::vector<std::string> leftovers = {"res_version.new.tmpA1b2C3", "script_version.new.tmpzzzzzz",
                                              "Android.journal.tmp0Q9x8W",
                                              "Android.staging/Android.tmpK3j4L5"};
  // A set's own files may carry any name.
  const std::vector<std::string> kept = {"notes.tmp", "res_version.tmp-draft", "Android/c.tmpABCDEF"};
  for (const auto& name : leftovers) WriteFile(P(name), "half");
  // "Android/c.tmpABCDEF" has the same kind of ending as the leftovers but lies in the live set's
  // folder, so the ending alone must not decide what is removed.
  for (const auto& name : kept) WriteFile(P(name), "kept");
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(P(name))) << name;
  for (const auto& name : kept) EXPECT_EQ(ReadFile(P(name)), "kept") << name;
}

TEST_F(LaunchManagerTest, AVersionFileIsWrittenOnlyWhenItsTextChanges) {
  // Identifies one particular write of a file. Replacing it by a rename gives another inode, and
  // writing it in place changes the modification time.
  auto identity = [&](const std::string& name) {
    struct stat info {};
    ::stat(P(name).c_str(), &info);
    return std::pair(info.st_ino, info.st_mtim.tv_nsec);
  };
  {
    Game game(packaged.Path(), persistent.Path());
    Statuses res, update;
    Extract(game, res);
    Update(game, res, update);
    ASSERT_EQ(update.seen.back(), "200");
  }
  const auto resBefore = identity("res_version");
  const auto scriptBefore = identity("script_version");
  const std::string resText = ReadFile(P("res_version"));
  // A second start that checks both sets against the unchanged server again.
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  Extract(game, res);
  EXPECT_EQ(res.seen, (std::vector<std::string>{"200"}));
  // Clears the flags in memory alone, which makes the update check both sets although the versions
  // are equal. The files on disk still say complete, so the text at the end equals what is there
  // already.
  game.Launch().resVersionData.isDownloadAll = false;
  game.Launch().scriptVersionData.isDownloadAll = false;
  Statuses again;
  Update(game, res, again, 3, 22);
  EXPECT_EQ(again.seen, (std::vector<std::string>{"Update resource...", "Update script...", "200"}));
  EXPECT_EQ(identity("res_version"), resBefore);
  EXPECT_EQ(identity("script_version"), scriptBefore);
  EXPECT_EQ(ReadFile(P("res_version")), resText);
  // With nothing to put in place, no journal may remain either.
  EXPECT_FALSE(fs::exists(P("Android.journal")));
}

TEST_F(LaunchManagerTest, AFailedTransferEndsTheUpdateAndALaterOneFetchesOnlyWhatIsMissing) {
  SetFiles res = res2;
  // Now both bundles differ from the package: a.bundle is fetched first and succeeds, then
  // b.bundle fails.
  res.files[2].second = "bundle-b-2";
  ServeResSet(res);
  // "bundle-b-X" has the same 10 bytes of length as "bundle-b-2", so its MD5 is what gives it
  // away. The last two cases never finish their answer and end through the stall limit.
  struct Case {
    const char* what;
    TestServer::Handler answer;
  } cases[] = {
      {"404", TestServer::Status(404)},
      {"truncated", TestServer::Truncated("bundle-b-2")},
      {"wrong bytes", TestServer::Body("bundle-b-X")},
      {"stalled", server->Stalled("bundle-b-2")},
      {"silent", server->Silent()},
  };
  for (const auto& c : cases) {
    TempDir data;
    Game game(packaged.Path(), data.Path());
    Statuses statuses;
    Extract(game, statuses);
    const std::string versionBefore = ReadFile(data / "res_version");
    server->Override("/Android/b.bundle", c.answer);
    server->ClearRequests();
    Statuses update;
    {
      // Short only for the transfer meant to stall: the retry below runs with the usual limit.
      StallTimeout shortStall(std::chrono::milliseconds(300));
      Update(game, statuses, update);
    }
    EXPECT_EQ(statuses.seen.back(), kUpdateFailed + Url() + "/Android/b.bundle") << c.what;
    // a.bundle is complete and b.bundle only started. The script set is not reached.
    EXPECT_EQ(update.seen, (std::vector<std::string>{"Update resource...", kDownloading + "a.bundle",
                                                     data / "Android/a.bundle", kDownloading + "b.bundle"}))
        << c.what;
    EXPECT_EQ(ReadFile(data / "res_version"), versionBefore) << c.what;
    EXPECT_FALSE(fs::exists(data / "Android/a.bundle")) << c.what;  // staged, not yet in place
    // The failed file must not stay in staging under its own name, where the retry could find it.
    EXPECT_FALSE(fs::exists(data / "Android.staging/b.bundle")) << c.what;

    server->ClearOverrides();
    server->ClearRequests();
    Statuses retry;
    Update(game, statuses, retry);
    // a.bundle has no status this time: its staged copy from the failed run is used as it is.
    EXPECT_EQ(retry.seen,
              (std::vector<std::string>{"Update resource...", kDownloading + "b.bundle",
                                        data / "Android/b.bundle", "Update script...",
                                        kDownloading + "l_main.sc", data / "Script/l_main.sc", "200"}))
        << c.what;
    EXPECT_EQ(FileRequests(), (std::vector<std::string>{"/Android/b.bundle", "/Script/l_main.sc"})) << c.what;
    // Reaches its place only now, with the commit of the retry.
    EXPECT_EQ(ReadFile(data / "Android/a.bundle"), "bundle-a-2") << c.what;
    EXPECT_EQ(ReadFile(data / "Android/b.bundle"), "bundle-b-2") << c.what;
    EXPECT_FALSE(fs::exists(data / "Android.staging")) << c.what;
    server->Release();  // ends the answers still held by the stalled cases
  }
}

TEST_F(LaunchManagerTest, ALiveFileIsReplacedOnlyAtTheCommit) {
  SetFiles res = res2;
  res.files[2].second = "bundle-b-2";
  ServeResSet(res);
  Game game(packaged.Path(), persistent.Path());
  Statuses statuses;
  Extract(game, statuses);
  WriteFile(P("Android/a.bundle"), "bundle-a-1");  // an earlier download, live
  // The server holds this answer until Release, which stops the update between its first download
  // and the commit.
  server->Override("/Android/b.bundle", server->Held("bundle-b-2"));
  Statuses update;
  // Started directly, since the Update helper would wait for an end that cannot come before
  // Release.
  game.Launch().CheckUpdate(Url(), update.Callback(), 3, 22);
  ASSERT_TRUE(game.StepUntil([&] { return update.Has(kDownloading + "b.bundle"); }));
  ASSERT_TRUE(server->WaitForRequest("/Android/b.bundle"));
  // a.bundle's new bytes wait in the staging folder; the live copy and the version file are
  // still the old ones.
  EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-1");
  // Staged under the same name as in the live folder, with the new bytes already complete.
  EXPECT_EQ(ReadFile(P("Android.staging/a.bundle")), "bundle-a-2");
  ResVersionData current;
  current.FromText(ReadFile(P("res_version")));
  // 2 is the package's version: the record must not name the new set before its files are in
  // place.
  EXPECT_EQ(current.resVersion, 2);
  server->Release();
  ASSERT_TRUE(game.StepUntil([&] { return update.Has("200"); }));
  EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-2");
  EXPECT_EQ(ReadFile(P("Android/b.bundle")), "bundle-b-2");
}

TEST_F(LaunchManagerTest, ACommitCutShortIsFinishedOnTheNextStart) {
  SetFiles res = res2;
  res.files[2].second = "bundle-b-2";
  ServeResSet(res);
  server->Override("/Android/b.bundle", server->Held("bundle-b-2"));
  {
    Game game(packaged.Path(), persistent.Path());
    Statuses statuses;
    Extract(game, statuses);
    Statuses update;
    game.Launch().CheckUpdate(Url(), update.Callback(), 3, 22);
    ASSERT_TRUE(game.StepUntil([&] { return update.Has(kDownloading + "b.bundle"); }));
    // The obstacle may go in only after b.bundle's download has begun. Earlier, the check of local
    // files would meet a folder there and the update would fail before the commit.
    ASSERT_TRUE(server->WaitForRequest("/Android/b.bundle"));
    // b.bundle cannot be put in place: the commit of both sets stops after moving a.bundle,
    // and is reported with the last set's address.
    WriteFile(P("Android/b.bundle/blocker"), "x");
    server->Release();
    ASSERT_TRUE(game.StepUntil([&] { return Ended(statuses, update); }));
    game.StepFrames(5);
    EXPECT_EQ(statuses.seen.back(), kUpdateFailed + Url() + "/script_version");
    EXPECT_FALSE(update.Has("200"));
    // The journal stays after a failed commit; the next start finishes from it.
    EXPECT_TRUE(fs::exists(P("update.journal")));
    EXPECT_EQ(ReadFile(P("Android/a.bundle")), "bundle-a-2");
    ResVersionData old;
    old.FromText(ReadFile(P("res_version")));
    // a.bundle is already new but the record still says 2, so a half-finished commit does not pass
    // for version 3.
    EXPECT_EQ(old.resVersion, 2);
  }
  // Next start: the obstacle is gone; the host finishes the commit before opening bundles.
  fs::remove_all(P("Android/b.bundle"));
  // Works from the persistent folder alone: no game exists here and no server address is given.
  EXPECT_TRUE(ContentJournal::Recover(persistent.Path()));
  EXPECT_FALSE(fs::exists(P("update.journal")));
  EXPECT_FALSE(fs::exists(P("Android.staging")));
  EXPECT_EQ(ReadFile(P("Android/b.bundle")), "bundle-b-2");
  ResVersionData recovered;
  recovered.FromText(ReadFile(P("res_version")));
  EXPECT_EQ(recovered.resVersion, 3);
  EXPECT_TRUE(recovered.isDownloadAll);
  // The script set is finished as well, since one journal covers both sets.
  EXPECT_EQ(ReadFile(P("Script/l_main.sc")), "main-2");

  Game game(packaged.Path(), persistent.Path());
  Statuses statuses;
  game.Launch().CheckExtractResource(statuses.Callback());
  EXPECT_EQ(statuses.seen, (std::vector<std::string>{"200"}));
  server->ClearRequests();
  Statuses update;
  Update(game, statuses, update);
  // The recovered state counts as a complete update, so nothing is announced or fetched.
  EXPECT_EQ(update.seen, (std::vector<std::string>{"200"}));
  EXPECT_EQ(FileRequests(), (std::vector<std::string>{}));
}

TEST_F(LaunchManagerTest, ADestroyedManagerIgnoresTheTransferThatCompletesLater) {
  // Holds the answer so that the transfer is still running when the game below is destroyed.
  server->Override("/Android/a.bundle", server->Held("bundle-a-2"));
  {
    Game game(packaged.Path(), persistent.Path());
    Statuses statuses;
    Extract(game, statuses);
    Statuses update;
    game.Launch().CheckUpdate(Url(), update.Callback(), 3, 22);
    ASSERT_TRUE(game.StepUntil([&] { return update.Has(kDownloading + "a.bundle"); }));
    ASSERT_TRUE(server->WaitForRequest("/Android/a.bundle"));
  }
  server->Release();
  // Gives the transfer time to finish while no manager exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Game game(packaged.Path(), persistent.Path());
  // Steps frames under a new manager, so that anything the old transfer left queued has a chance
  // to run.
  game.StepFrames(3);
  ResVersionData current;
  current.FromText(ReadFile(P("res_version")));
  // Still the package's version: the late download must not touch the record or the live folder.
  EXPECT_EQ(current.resVersion, 2);
  EXPECT_FALSE(fs::exists(P("Android/a.bundle")));
}

TEST_F(LaunchManagerTest, BrokenLocalVersionFilesCountAsNotExtracted) {
  // Some texts are no JSON at all, others have the wrong types. The "9" and "99" are strings:
  // taken as numbers they would look newer than the package, and extraction would be skipped.
  const char* broken[] = {"", "garbage", "[]", R"({"resVersion":"9","patchVersion":"99"})",
                          R"({"files":[]})"};
  for (const char* text : broken) {
    for (const char* which : {"res_version", "script_version"}) {
      TempDir data;
      {
        Game game(packaged.Path(), data.Path());
        Statuses statuses;
        Extract(game, statuses);
      }
      // Damages one of the two files after the first game has ended, so the second game finds it
      // at its start.
      WriteFile(data / which, text);
      Game game(packaged.Path(), data.Path());
      Statuses statuses;
      Extract(game, statuses);
      // Only the damaged set is extracted again; the intact one gives no status.
      std::vector<std::string> expected = std::string(which) == "res_version"
                                              ? std::vector<std::string>{"res_version", "Android", "200"}
                                              : std::vector<std::string>{"script_version", "Script", "200"};
      EXPECT_EQ(statuses.seen, expected) << which << " " << text;
      ResVersionData res;
      // Extraction must leave a record that can be read again.
      EXPECT_NO_THROW(res.FromText(ReadFile(data / "res_version")));
    }
  }
}

TEST_F(LaunchManagerTest, AnUnreadablePackageFailsExtractionAndMarksThatSetNothing) {
  struct Case {
    // Each case fills in either this field or the next, and that path is also the address expected
    // in the failure.
    std::string remove;  // relative to the package
    std::string corrupt;
    std::vector<std::string> before;  // statuses before the failure
    std::string missingVersion;       // the persistent version file that must not appear
  } cases[] = {
      {"res_version", "", {"res_version"}, "res_version"},
      {"", "res_version", {"res_version"}, "res_version"},
      {"Android/Android", "", {"res_version", "Android"}, "res_version"},
      {"Script/Script", "", {"res_version", "Android", "script_version", "Script"}, "script_version"},
  };
  for (const auto& c : cases) {
    TempDir package;
    WriteContent(package.Path(), 2, res1, 21, scripts1);
    if (!c.remove.empty()) fs::remove(package / c.remove);
    if (!c.corrupt.empty()) WriteFile(package / c.corrupt, "{broken");
    TempDir data;
    Game game(package.Path(), data.Path());
    Statuses statuses;
    game.Launch().CheckExtractResource(statuses.Callback());
    // The empty second argument leaves a failure as the one thing that ends the wait, so an
    // extraction that succeeded would not pass.
    ASSERT_TRUE(game.StepUntil([&] { return Ended(statuses, Statuses{}); }));
    game.StepFrames(5);
    // A manifest is announced before it is copied, so its name comes just ahead of the failure.
    // When the script manifest is missing, the resource set has already been extracted, and only
    // script_version must be absent.
    std::vector<std::string> expected = c.before;
    expected.push_back(kUpdateFailed + package / (c.remove.empty() ? c.corrupt : c.remove));
    EXPECT_EQ(statuses.seen, expected) << c.remove << c.corrupt;
    EXPECT_FALSE(fs::exists(data / c.missingVersion)) << c.remove << c.corrupt;
  }
}

TEST_F(LaunchManagerTest, KilledInTheMiddleOfAnUpdateResumesWithoutFetchingWhatWasComplete) {
  SetFiles res = res2;
  res.files[2].second = "bundle-b-2";
  ServeResSet(res);
  const SigningKey key = SigningKey::Generate();
  // The server offers signatures in both rounds; they matter only in the second, where the child
  // and this process are given the key.
  SignContent(served.Path(), key);
  WriteFile(served / "content.pub", key.PublicPem());
  // Unsigned, and signed: then a staged file counts only once its SHA-256 is checked.
  for (const bool signed_ : {false, true}) {
    SCOPED_TRACE(signed_ ? "signed" : "unsigned");
    TempDir data;
    // Sends part of b.bundle and then holds the connection, so the child is killed during that
    // download.
    server->Override("/Android/b.bundle", server->Stalled("bundle-b-2"));
    // The update runs in a process of its own, because it is to be killed without a chance to
    // clean up. The path of the public key is passed in the signed round alone.
    std::vector<std::string> child{UPDATE_CHILD_BINARY, packaged.Path(), data.Path(), Url()};
    if (signed_) child.push_back(served / "content.pub");
    testsupport::ChildProcess process(child);
    ASSERT_TRUE(process.Started());
    // a.bundle comes before b.bundle, so this request means that a.bundle is complete in staging.
    ASSERT_TRUE(server->WaitForRequest("/Android/b.bundle"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // half of b.bundle is on disk
    process.Signal(SIGKILL);
    // A process ended by a signal is reported as 128 plus its number; SIGKILL is 9, which gives
    // 137.
    ASSERT_EQ(process.Wait(), 128 + SIGKILL);
    server->Release();
    server->ClearOverrides();
    server->ClearRequests();

    TrustedKeys trusted(signed_ ? std::vector<SigningKey>{key} : std::vector<SigningKey>{});
    // Must also succeed when the run ended before its commit.
    EXPECT_TRUE(ContentJournal::Recover(data.Path()));
    Game game(packaged.Path(), data.Path());
    Statuses statuses;
    game.Launch().CheckExtractResource(statuses.Callback());
    // The child had finished extraction before it was killed, so this start has nothing to
    // extract.
    EXPECT_EQ(statuses.seen, (std::vector<std::string>{"200"}));
    Statuses update;
    Update(game, statuses, update);
    EXPECT_EQ(update.seen,
              (std::vector<std::string>{"Update resource...", kDownloading + "b.bundle",
                                        data / "Android/b.bundle", "Update script...",
                                        kDownloading + "l_main.sc", data / "Script/l_main.sc", "200"}));
    // a.bundle is missing from the requests, while the half-written b.bundle is asked for again.
    EXPECT_EQ(FileRequests(), (std::vector<std::string>{"/Android/b.bundle", "/Script/l_main.sc"}));
    EXPECT_EQ(ReadFile(data / "Android/a.bundle"), "bundle-a-2");
    EXPECT_EQ(ReadFile(data / "Android/b.bundle"), "bundle-b-2");
    EXPECT_EQ(ReadFile(data / "Script/l_main.sc"), "main-2");
    ThreadManager::Instance()->Dispose();
    server->ClearRequests();
  }
}

TEST_F(LaunchManagerTest, ASignedGameTakesOnlyTheSetsItsKeysSigned) {
  const SigningKey key = SigningKey::Generate();
  const SigningKey next = SigningKey::Generate();
  // Two trusted keys, so that the end of the test can show that either one is enough.
  TrustedKeys trusted({key, next});
  SignContent(served.Path(), key);
  // The signed texts are kept because the cases below overwrite them, and each case has to begin
  // from the same set.
  const std::string signedRes = ReadFile(served / "res_version");
  const std::string signedScripts = ReadFile(served / "script_version");
  const std::string resSignature = ReadFile(served / "res_version.sig");
  const std::string scriptSignature = ReadFile(served / "script_version.sig");
  // A set whose signature gives another SHA-256 for a.bundle than that of the bytes the
  // version file's MD5 names: as if a.bundle had been swapped for one of the same MD5.
  TempDir collided;
  WriteContent(collided.Path(), 3, res2, 22, scripts2);
  // Changed after WriteContent, so the version file still lists the MD5 of the original bytes
  // while the signing that follows sees the new ones.
  WriteFile(collided / "Android/a.bundle", "a bundle of the same MD5");
  SignContent(collided.Path(), key);

  struct Case {
    const char* what;
    // Runs after extraction and before CheckUpdate, so the update is the first to meet the change.
    std::function<void()> spoil;
    std::string failed;  // the address after "Update Failed："
  };
  // A bad or missing signature is reported under the address of the version file it belongs to,
  // not under that of the ".sig" file.
  const std::string resAddress = Url() + "/res_version";
  const std::string scriptAddress = Url() + "/script_version";
  // The tampered file keeps its length: two characters are cut from the end and two put back. Of
  // the swapped bundles, l_main.sc already fails its listed MD5, while a.bundle matches its MD5
  // and is refused for its SHA-256.
  const Case cases[] = {
      {"a tampered version file",
       [&] { WriteFile(served / "res_version", signedRes.substr(0, signedRes.size() - 2) + "7}"); },
       resAddress},
      {"a swapped bundle", [&] { WriteFile(served / "Script/l_main.sc", "main-evil"); },
       Url() + "/Script/l_main.sc"},
      {"a bundle whose SHA-256 alone differs",
       [&] { WriteFile(served / "res_version.sig", ReadFile(collided / "res_version.sig")); },
       Url() + "/Android/a.bundle"},
      {"a signature by another key", [&] { SignContent(served.Path(), SigningKey::Generate()); }, resAddress},
      {"a missing signature", [&] { fs::remove(served / "script_version.sig"); }, scriptAddress},
      {"a stale signature of an older version file",
       [&] {
         // Version 4 now stands beside the signature made for version 3.
         WriteFile(served / "res_version", ResVersionText(4, res2));
         server->Override("/res_version", TestServer::Body(ResVersionText(4, res2)));
       },
       resAddress},
      {"an older set, signed, served again",
       [&] {
         // The signature is valid here. Version 1 is refused because it is older than the
         // extracted version 2, so a good signature is not enough by itself.
         WriteFile(served / "res_version", ResVersionText(1, res2));
         SignContent(served.Path(), key);
       },
       resAddress},
      {"a signature of the other set", [&] { WriteFile(served / "script_version.sig", resSignature); },
       scriptAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir data;
    Game game(packaged.Path(), data.Path());
    Statuses res;
    game.Launch().CheckExtractResource(res.Callback());
    ASSERT_TRUE(game.StepUntil([&] { return res.Has("200"); }));
    // Staged files are left out because a failure in the script set comes after the resource
    // downloads, which may stay in staging for a later run.
    const auto before = LiveContent(data.Path());
    c.spoil();
    Statuses update;
    game.Launch().CheckUpdate(Url(), update.Callback(), 3, 22);
    ASSERT_TRUE(game.StepUntil([&] { return Ended(res, update); }));
    game.StepFrames(5);
    // As without keys, the failure arrives on the extraction callback.
    EXPECT_EQ(res.seen.back(), kUpdateFailed + c.failed);
    EXPECT_FALSE(update.Has("200"));
    EXPECT_EQ(LiveContent(data.Path()), before);
    // The next case starts from the signed set again.
    ThreadManager::Instance()->Dispose();
    server->ClearOverrides();
    // Brings back the original bundles. It writes the version files too, so the saved signed texts
    // go on top of them afterwards.
    WriteContent(served.Path(), 3, res2, 22, scripts2);
    WriteFile(served / "res_version", signedRes);
    WriteFile(served / "script_version", signedScripts);
    WriteFile(served / "res_version.sig", resSignature);
    WriteFile(served / "script_version.sig", scriptSignature);
  }

  // The set as signed, by either trusted key.
  for (const SigningKey* by : {&key, &next}) {
    // The second round signs the same set with the other key, which replaces the first signature.
    SignContent(served.Path(), *by);
    TempDir data;
    Game game(packaged.Path(), data.Path());
    Statuses res;
    game.Launch().CheckExtractResource(res.Callback());
    ASSERT_TRUE(game.StepUntil([&] { return res.Has("200"); }));
    Statuses update;
    game.Launch().CheckUpdate(Url(), update.Callback(), 3, 22);
    ASSERT_TRUE(game.StepUntil([&] { return Ended(res, update); }));
    // The same statuses as for an unsigned update: checking signatures adds none of its own.
    EXPECT_EQ(update.seen,
              (std::vector<std::string>{"Update resource...", kDownloading + "a.bundle",
                                        data / "Android/a.bundle", "Update script...",
                                        kDownloading + "l_main.sc", data / "Script/l_main.sc", "200"}));
    ResVersionData written;
    written.FromText(ReadFile(data / "res_version"));
    EXPECT_EQ(written.resVersion, 3);
    EXPECT_EQ(ReadFile(data / "Android/a.bundle"), "bundle-a-2");
    // Ends the worker before the next round starts with a new game and data folder.
    ThreadManager::Instance()->Dispose();
  }
}

}  // namespace
