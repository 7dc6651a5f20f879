// Finishing commit journals left by an interrupted commit, and refusing journals that could
// reach outside the data folder.

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/ContentJournal.h"

using namespace Velmora;
using namespace contenttest;

namespace {

TEST(ContentJournalTest, RecoveryFinishesTheStepsNotYetDoneAndRemovesTheJournal) {
  TempDir data;
  // The commit had moved a.bundle when it stopped.
  WriteFile(data / "Android/a.bundle", "new-a");
  // This source still waits in staging, so its move is pending, while a.bundle exists only at its
  // target, which recovery must take as a move already done.
  WriteFile(data / "Android.staging/sub/b.bundle", "new-b");
  WriteFile(data / "Android/sub/b.bundle", "old-b");
  WriteFile(data / "res_version.new", "new-version");
  WriteFile(data / "res_version", "old-version");
  WriteFile(data / "Android/stale.bundle", "stale");
  WriteFile(
      data / "Android.journal",
      R"({"steps":[["remove","Android/stale.bundle"],["move","Android.staging/a.bundle","Android/a.bundle"],)"
      R"(["move","Android.staging/sub/b.bundle","Android/sub/b.bundle"],)"
      R"(["move","res_version.new","res_version"],["remove","Android.staging"]]})");
  EXPECT_TRUE(ContentJournal::Recover(data.Path()));
  // The map must match exactly, so it also shows that the journal, the stale bundle and
  // res_version.new are gone.
  EXPECT_EQ(Snapshot(data.Path()), (std::map<std::string, std::string>{{"Android/a.bundle", "new-a"},
                                                                       {"Android/sub/b.bundle", "new-b"},
                                                                       {"res_version", "new-version"}}));
  // Snapshot lists regular files and would miss an empty folder left behind, hence the separate
  // check.
  EXPECT_FALSE(fs::exists(data / "Android.staging"));
  EXPECT_TRUE(ContentJournal::Recover(data.Path()));  // nothing left to do
}

TEST(ContentJournalTest, JournalsThatCannotBeFinishedStayAndTouchNothing) {
  // In the third journal neither a nor b exists, so the move cannot count as done, and the remove
  // after it must not run: Android/keep survives.
  const char* journals[] = {
      R"({"steps":[["remove","../outside"]]})",
      R"({"steps":[["move","/etc/hostname","Android/x"]]})",
      R"({"steps":[["move","a","b"],["remove","Android/keep"]]})",  // a step whose file is lost
      R"({"steps":[["chmod","Android/keep"]]})",
      "{cut short",
  };
  for (const char* text : journals) {
    TempDir parent;
    // The data folder sits one level down so that "../outside" names a real file whose loss the
    // test would notice.
    std::string data = parent / "data";
    WriteFile(parent / "outside", "outside");
    WriteFile(data + "/Android/keep", "keep");
    WriteFile(data + "/Script.journal", text);
    EXPECT_FALSE(ContentJournal::Recover(data)) << text;
    EXPECT_TRUE(fs::exists(data + "/Script.journal")) << text;
    EXPECT_EQ(ReadFile(data + "/Android/keep"), "keep") << text;
    EXPECT_EQ(ReadFile(parent / "outside"), "outside") << text;
  }
  ContentJournal journal;
  // A bad path is refused as soon as a step is added, here for the target although the source "a"
  // is a plain name.
  EXPECT_THROW(journal.Move("a", "../b"), std::runtime_error);
  EXPECT_THROW(journal.Remove(""), std::runtime_error);
}

}  // namespace
