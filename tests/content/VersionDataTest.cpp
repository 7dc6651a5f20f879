// Version records: their exact JSON text, the round trip, defaults of absent keys, broken
// texts, and md5file.

#include <gtest/gtest.h>

#include "ContentTestSupport.h"
#include "content/LaunchManager.h"
#include "formats/VersionData.h"

using namespace Velmora;
using contenttest::TempDir;

namespace {

const std::string kMd5A = "0cc175b9c0f1b6a831c399e269772661";  // "a"
const std::string kMd5B = "92eb5ffee6ae2fec3ad71c777531578f";  // "b"

// The files list is an ordered one: names come out as they were added, not sorted. The whole text
// is compared, so a space, a renamed key or a moved key fails the test.
TEST(VersionDataTest, WritesCompactJsonWithKeysInOrderAndFilesInTheOrderAdded) {
  ScriptVersionData script;
  script.isExtractAll = true;
  script.isDownloadAll = true;
  script.files.Set("l_main.sc", kMd5A);
  script.patchVersion = 21;
  EXPECT_EQ(script.ToText(), R"({"isExtractAll":true,"isDownloadAll":true,"files":{"l_main.sc":")" + kMd5A +
                                 R"("},"patchVersion":21})");

  // Only files are set here, so the flags and both numbers show what a new record holds: false,
  // false, packageVersion 1 and resVersion 0.
  ResVersionData res;
  res.files.Set("z.bundle", kMd5B);
  res.files.Set("a.bundle", kMd5A);
  res.files.Set("z.bundle", kMd5A);  // replaced in place, not moved
  EXPECT_EQ(res.ToText(), R"({"isExtractAll":false,"isDownloadAll":false,"files":{"z.bundle":")" + kMd5A +
                              R"(","a.bundle":")" + kMd5A + R"("},"packageVersion":1,"resVersion":0})");
}

TEST(VersionDataTest, RoundTripKeepsFlagsNumbersAndFileOrder) {
  ResVersionData res;
  res.isExtractAll = true;
  res.packageVersion = 7;
  res.resVersion = -3;
  // The names are out of alphabetical order on purpose, so a reader that sorts them cannot pass.
  for (const char* name : {"m", "b", "x/y.bundle", "a"}) res.files.Set(name, kMd5A);
  ResVersionData back;
  back.FromText(res.ToText());
  EXPECT_TRUE(back.isExtractAll);
  EXPECT_FALSE(back.isDownloadAll);
  EXPECT_EQ(back.packageVersion, 7);
  EXPECT_EQ(back.resVersion, -3);
  EXPECT_EQ(back.files, res.files);
  EXPECT_EQ(back.ToText(), res.ToText());
}

TEST(VersionDataTest, ReadingKeepsFileOrderBesideOtherMembersAndRepeatedNames) {
  ResVersionData res;
  // The "files" inside "extra" must not be taken for the record's own. The repeated "m" behaves as
  // two calls of Set would: it keeps its first place and takes the last value, giving m=3, then
  // b=2.
  res.FromText(R"({"extra":{"files":{"x":1}},"files":{"m":"1","b":"2","m":"3"},"resVersion":4,)"
               R"("more":[{"a":"b"}]})");
  std::vector<VersionFiles::Entry> entries(res.files.begin(), res.files.end());
  EXPECT_EQ(entries, (std::vector<VersionFiles::Entry>{{"m", "3"}, {"b", "2"}}));
  EXPECT_EQ(res.resVersion, 4);
}

TEST(VersionDataTest, AbsentKeysReadAsFalseZeroAndNoFiles) {
  ResVersionData res;
  // Old values are put in first, to show that reading replaces the whole record instead of merging
  // into it.
  res.files.Set("old", kMd5A);
  res.isDownloadAll = true;
  res.FromText(R"({"resVersion":4})");
  EXPECT_EQ(res.packageVersion, 0);  // the default 1 belongs to a new record only
  EXPECT_EQ(res.resVersion, 4);
  EXPECT_FALSE(res.isDownloadAll);
  EXPECT_TRUE(res.files.empty());

  ScriptVersionData script;
  script.FromText("{}");
  EXPECT_EQ(script.patchVersion, 0);
  EXPECT_FALSE(script.isExtractAll);
}

TEST(VersionDataTest, WholeNumbersWrittenWithAFractionReadAsIntegers) {
  ScriptVersionData script;
  script.FromText(R"({"patchVersion":22.0})");
  EXPECT_EQ(script.patchVersion, 22);
}

TEST(VersionDataTest, BrokenTextsAreRefusedAndLeaveTheRecordAlone) {
  // 4294967296 is 2^32, which a plain cast to 32 bits would turn into 0. The last text lacks only
  // its outer brace, so a flag and a file can be parsed before the error appears.
  const char* broken[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      R"({"isExtractAll":1})",
      R"({"files":[]})",
      R"({"files":{"a":5}})",
      R"({"files":{"a":{"b":"c"}}})",
      R"({"files":{"a":["x"]}})",
      R"({"files":["x"]})",
      R"({"resVersion":"2"})",
      R"({"resVersion":2.5})",
      R"({"resVersion":4294967296})",
      R"({"packageVersion":null})",
      R"({"isExtractAll":true,"files":{"a":"x"})",  // cut short
  };
  for (const char* text : broken) {
    // Each text gets a fresh record whose values differ from the defaults, so both a partial read
    // and a reset before the throw would show.
    ResVersionData res;
    res.resVersion = 9;
    res.files.Set("kept", kMd5A);
    EXPECT_THROW(res.FromText(text), std::runtime_error) << text;
    EXPECT_EQ(res.resVersion, 9) << text;
    EXPECT_NE(res.files.Find("kept"), nullptr) << text;
  }
  ScriptVersionData script;
  EXPECT_THROW(script.FromText(R"({"patchVersion":true})"), std::runtime_error);
}

TEST(Md5FileTest, HashesWholeFilesAndNamesTheReasonWhenItCannot) {
  TempDir dir;
  contenttest::WriteFile(dir / "empty", "");
  EXPECT_EQ(LaunchManager::md5file(dir / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  std::string big(3 << 20, '\0');
  // i * 31 alone repeats every 256 bytes; adding i / 4096 makes neighbouring 4 KiB blocks differ,
  // so a block skipped or read twice changes the hash.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 4096);
  contenttest::WriteFile(dir / "big", big);
  EXPECT_EQ(LaunchManager::md5file(dir / "big"), contenttest::Md5Of(big));
  contenttest::WriteFile(dir / "abc", "abc");
  EXPECT_EQ(LaunchManager::md5file(dir / "abc"), "900150983cd24fb0d6963f7d28e17f72");

  for (const std::string& path : {dir / "missing", dir.Path()}) {
    try {
      LaunchManager::md5file(path);
      ADD_FAILURE() << path;
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the start, so this checks the prefix
      // and leaves the reason after it free.
      EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
  }
}

}  // namespace
