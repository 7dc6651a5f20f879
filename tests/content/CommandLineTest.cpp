// `velmora pack res`, `velmora key new` and `velmora serve content` as separate processes: a
// content set packed and signed by the command, served by the command, extracted and updated
// by a LaunchManager.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/DevContentServer.h"
#include "content/ThreadManager.h"
#include "formats/ContentSignature.h"
#include "support/VelmoraProcess.h"

using namespace Velmora;
using namespace contenttest;

namespace {

// Runs velmora to its end; its exit status, and its stdout and stderr together in `output`.
int RunVelmora(std::vector<std::string> args, std::string* output = nullptr) {
  // The list is taken by value, so the program path can go in front as the first argument without
  // changing the caller's list.
  args.insert(args.begin(), VELMORA_BINARY);
  const testsupport::Outcome run = testsupport::ChildProcess(std::move(args)).Finish();
  if (output) *output = run.out;
  // The tests below expect 0 for success, 1 for a command that fails while working and 2 for an
  // option value it rejects.
  return run.exit;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so a missing binary is reported
    // once per test with this hint instead of as a row of odd exit codes. TearDown still runs.
    if (!fs::exists(VELMORA_BINARY)) GTEST_FAIL() << "build the velmora target first: " << VELMORA_BINARY;
  }
  // The instance is shared by the whole test process, so it is disposed after each test, failed
  // ones included, to keep one test's work out of the next.
  void TearDown() override { ThreadManager::Instance()->Dispose(); }
};

TEST_F(CommandLineTest, PackResIsReproducibleAndRefusesNamesThatCannotBeContentFiles) {
  TempDir src;
  WriteFile(src / "ui/main.bundle", "ui");
  WriteFile(src / "a.bundle", std::string(100000, 'a'));
  TempDir first;
  TempDir second;
  std::string output;
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), first.Path(), "--res-version", "5", "--package-version", "2"},
                 &output),
      0)
      << output;
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), second.Path(), "--res-version", "5", "--package-version", "2"}),
      0);
  // Snapshots hold names and bytes of both folders, so a time stamp or an output path written into
  // a packed file would show up here.
  EXPECT_EQ(Snapshot(first.Path()), Snapshot(second.Path()));
  // Files that are not asset sources are copied as they are; the manifest is a bundle.
  const std::string manifest = ReadFile(first / "Android/Android");
  EXPECT_EQ(ReadFile(first / "Android/ui/main.bundle"), "ui");
  // Compared as text, so the order of keys counts: the sources come sorted by name (a.bundle
  // first, though it was written second) and the manifest "Android" comes last, out of that order.
  // Its hash is taken from the packed file, as the test doesn't know those bytes beforehand.
  EXPECT_EQ(ReadFile(first / "res_version"),
            R"({"isExtractAll":true,"isDownloadAll":true,"files":{"a.bundle":")" +
                Md5Of(std::string(100000, 'a')) + R"(","ui/main.bundle":")" + Md5Of("ui") +
                R"(","Android":")" + Md5Of(manifest) + R"("},"packageVersion":2,"resVersion":5})");
  ASSERT_EQ(
      RunVelmora({"pack", "res", src.Path(), first.Path(), "--res-version", "5", "--package-version", "2"},
                 &output),
      0);
  // Packing unchanged sources again into a folder that already holds the result has nothing left
  // to write.
  EXPECT_NE(output.find("0 files written"), std::string::npos) << output;

  // A backslash is legal in a Linux file name but not in a content name. The other sources stay
  // valid, so the empty output folder shows that one bad name stops the pack before any file is
  // written.
  WriteFile(src / "bad\\name", "x");
  TempDir refused;
  EXPECT_NE(RunVelmora({"pack", "res", src.Path(), refused.Path()}, &output), 0);
  EXPECT_NE(output.find("bad\\name"), std::string::npos) << output;
  EXPECT_TRUE(Snapshot(refused.Path()).empty());
  EXPECT_NE(RunVelmora({"pack", "res", src / "none", refused.Path()}), 0);
}

TEST_F(CommandLineTest, KeyNewAndPackSignMakeAKeyPairAndSignaturesThatVerify) {
  TempDir keys;
  const std::string key = keys / "content.key";
  std::string output;
  ASSERT_EQ(RunVelmora({"key", "new", key}, &output), 0) << output;
  struct stat info {};
  ASSERT_EQ(::stat(key.c_str(), &info), 0);
  // st_mode also carries the file type; the mask leaves the permission bits, which must give read
  // and write to the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const SigningKey published = SigningKey::ReadPublic(key + ".pub");
  EXPECT_NE(output.find("key " + published.Id()), std::string::npos) << output;
  // A key in use is never replaced.
  const std::string before = ReadFile(key);
  EXPECT_EQ(RunVelmora({"key", "new", key}, &output), 1);
  EXPECT_EQ(ReadFile(key), before);

  TempDir src;
  WriteFile(src / "main.lua", "return 1");
  WriteFile(src / "ui/panel.lua", "return 2");
  TempDir content;
  ASSERT_EQ(RunVelmora({"pack", "scripts", src.Path(), content.Path(), "--sign", key}, &output), 0) << output;
  const std::string text = ReadFile(content / "script_version");
  ScriptVersionData record;
  record.FromText(text);
  // Verify throws when it refuses a signature, which would fail the test; when it accepts, it
  // returns one hash for each listed file, hence the comparison of sizes.
  EXPECT_EQ(ContentSignature::Verify("script_version", text, record.files,
                                     ReadFile(content / "script_version.sig"), {published})
                .size(),
            record.files.size());
  // The same sources and key give the same bytes; a set repacked unsigned is said to be so.
  const auto signed_ = Snapshot(content.Path());
  ASSERT_EQ(RunVelmora({"pack", "scripts", src.Path(), content.Path(), "--sign", key}), 0);
  EXPECT_EQ(Snapshot(content.Path()), signed_);
  // The changed source gives a new version file, but without --sign the old script_version.sig
  // stays behind and no longer fits. The command still exits with 0 and only reports it.
  WriteFile(src / "main.lua", "return 3");
  ASSERT_EQ(RunVelmora({"pack", "scripts", src.Path(), content.Path()}, &output), 0);
  EXPECT_NE(output.find("script_version.sig was made for an earlier set"), std::string::npos) << output;

  // A key that cannot be used stops the command before it writes anything.
  TempDir untouched;
  // One path doesn't exist and the other holds only the public half, which cannot sign. Both must
  // be named in the output and leave the target folder empty.
  for (const std::string& wrong : {keys / "missing.key", key + ".pub"}) {
    EXPECT_EQ(RunVelmora({"pack", "res", src.Path(), untouched.Path(), "--sign", wrong}, &output), 1)
        << wrong;
    EXPECT_NE(output.find(wrong), std::string::npos) << output;
    EXPECT_TRUE(Snapshot(untouched.Path()).empty()) << wrong;
  }
}

TEST_F(CommandLineTest, AnUpdateFromTheServeContentProcessFetchesExactlyTheChangedFiles) {
  TempDir resources;
  WriteFile(resources / "a.bundle", "bundle-a-1");
  WriteFile(resources / "maps/b.bundle", std::string(300000, 'b'));
  TempDir packaged;
  TempDir served;
  SetFiles scripts1{{{"Script", "script-manifest"}, {"l_main.sc", "main-1"}}};
  SetFiles scripts2{{{"Script", "script-manifest"}, {"l_main.sc", "main-2"}}};
  ASSERT_EQ(RunVelmora({"pack", "res", resources.Path(), packaged.Path(), "--res-version", "2"}), 0);
  WriteFile(packaged / "script_version", ScriptVersionText(21, scripts1));
  for (const auto& [name, bytes] : scripts1.files) WriteFile(packaged / ("Script/" + name), bytes);
  // The new bundle has the same length as the old one, 300000 bytes, so its size can't give the
  // change away; its hash can. a.bundle stays as it was and must not be fetched.
  WriteFile(resources / "maps/b.bundle", std::string(300000, 'B'));
  ASSERT_EQ(RunVelmora({"pack", "res", resources.Path(), served.Path(), "--res-version", "3"}), 0);
  WriteFile(served / "script_version", ScriptVersionText(22, scripts2));
  for (const auto& [name, bytes] : scripts2.files) WriteFile(served / ("Script/" + name), bytes);

  // Port 0 lets the system pick a free port, so the test has to learn the real one from the line
  // the server prints.
  e2e::ServeProcess server({"content", served.Path(), "--port", "0"});
  ASSERT_TRUE(server.Started());
  // Group 1 is the folder and group 2 the address without its final slash, which the pattern keeps
  // outside the group. An empty group 0 means the line was not seen.
  const auto serving = server.Announced("^serving (.*) at (http://127\\.0\\.0\\.1:[0-9]+)/$");
  ASSERT_FALSE(serving[0].empty());
  EXPECT_EQ(serving[1], served.Path());
  const std::string url = serving[2];

  TempDir persistent;
  Game game(packaged.Path(), persistent.Path());
  Statuses res;
  game.Launch().CheckExtractResource(res.Callback());
  ASSERT_TRUE(game.StepUntil([&] { return res.Has("200"); }));
  EXPECT_EQ(res.seen,
            (std::vector<std::string>{"res_version", "Android", "script_version", "Script", "200"}));
  Statuses update;
  // 3 and 22 are the versions in the served folder, against 2 and 21 in the packaged one, so both
  // sets are due for an update.
  game.Launch().CheckUpdate(url, update.Callback(), 3, 22);
  // Extraction ended with five statuses. A sixth would mean that the update reports to the old
  // callback, so the wait ends at once instead of running to its 10 s limit.
  ASSERT_TRUE(game.StepUntil([&] { return update.Has("200") || res.seen.size() > 5; }));
  // Each set gives a heading, then the name and the final path of each fetched file. The unchanged
  // manifests and a.bundle are absent, which is the point of the test.
  EXPECT_EQ(update.seen,
            (std::vector<std::string>{"Update resource...", kDownloading + "maps/b.bundle",
                                      persistent / "Android/maps/b.bundle", "Update script...",
                                      kDownloading + "l_main.sc", persistent / "Script/l_main.sc", "200"}));
  EXPECT_EQ(ReadFile(persistent / "Android/maps/b.bundle"), std::string(300000, 'B'));
  // The served record is parsed and written out again, so the stored file is compared with the
  // text that ToText gives for it.
  EXPECT_EQ(ReadFile(persistent / "res_version"), [&] {
    ResVersionData expected;
    expected.FromText(ReadFile(served / "res_version"));
    return expected.ToText();
  }());

  // Exit status 0 shows that the process handles SIGTERM and ends by itself; left to its default
  // action, the signal would kill it.
  EXPECT_EQ(server.Stop(SIGTERM).exit, 0);
}

TEST_F(CommandLineTest, ServeContentEndsCleanlyOnInterrupt) {
  TempDir served;
  e2e::ServeProcess server({"content", served.Path()});
  // Waiting for the announcement makes sure the interrupt reaches a process that is already
  // serving, not one still starting.
  ASSERT_FALSE(server.Announced("^serving ")[0].empty());
  EXPECT_EQ(server.Stop(SIGINT).exit, 0);
}

TEST_F(CommandLineTest, ServeContentRefusesAMissingFolderAndABadPort) {
  std::string output;
  EXPECT_NE(RunVelmora({"serve", "content", "/nonexistent/content"}, &output), 0);
  EXPECT_NE(output.find("not found"), std::string::npos) << output;
  // The folder exists, so the port is the only thing wrong: 70000 is above 65535.
  EXPECT_EQ(RunVelmora({"serve", "content", "/tmp", "--port", "70000"}, &output), 2);
  EXPECT_NE(output.find("--port must be a port number from 0 to 65535, not '70000'"), std::string::npos)
      << output;
}

TEST_F(CommandLineTest, ServeContentRefusesABusyPort) {
  TempDir served;
  // This server runs inside the test process and holds its port while the command tries to bind
  // the same one.
  DevContentServer first(served.Path());
  std::string output;
  EXPECT_EQ(RunVelmora({"serve", "content", served.Path(), "--port", std::to_string(first.Port())}, &output),
            1);
  EXPECT_NE(output.find("Address already in use"), std::string::npos) << output;
}

}  // namespace
