// velmora table build / table dump, run as a user would.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "TableTestUtil.h"
#include "support/ChildProcess.h"
#include "tables/TableReader.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Gives each test a folder of its own and runs the built program as a child process. The tests
// therefore see what a user sees: exit code, standard output, standard error and the files left
// behind.
class TableCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep test processes that run side by side out of
    // each other's folders.
    dir_ = fs::temp_directory_path() / ("velmora-table-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  // Runs after a failed ASSERT too, so the folder does not stay behind when a test stops early.
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void WriteText(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a child process opens the file.
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // Returns an empty string when the file cannot be opened, so a missing file shows up as a
  // content mismatch and not as an error here.
  static std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static testsupport::Outcome Run(std::vector<std::string> args) {
    // Callers pass just the arguments; the program path goes in front of them here.
    args.insert(args.begin(), VELMORA_BINARY);
    return testsupport::RunProgram(std::move(args));
  }
  // A command line of words separated by single blanks (the test folders have none).
  static testsupport::Outcome Run(const std::string& words) {
    std::vector<std::string> args;
    // With "table build" the first pass takes characters 0 to 5. The second starts at 6, finds no
    // further blank and is clamped to the size, 11. That sets start to 12, past the size, and ends
    // the loop. Two blanks in a row would yield an empty argument.
    for (size_t start = 0, end; start <= words.size(); start = end + 1) {
      end = std::min(words.find(' ', start), words.size());
      args.push_back(words.substr(start, end - start));
    }
    return Run(std::move(args));
  }

  fs::path dir_;
};

// Each row spells out its fields, and the empty tables are listed as well, because dump writes
// them all and the result is compared with this text as a whole.
const char* kWorld = R"({
  "AreaConfig": [{"ID": 1, "ContinentID": 1, "AreaName": "Nord", "UnlockCondition": 0, "TaskLast": 0, "List": 2,
                  "award": ["gold"], "FirstSubArea": 10}],
  "SiteConfig": [],
  "SubAreaConfig": [],
  "TerrainConfig": [{"ID": 3, "Type": 1, "Name": "Grass", "color": [0.25, 0.5, 1.0], "layers": [1, 2], "fog": 0,
                     "fogEndType": 0, "minmap": [], "minHeight": 0, "noCopy": 0}]
})";

const char* kArt = R"({"DayAndNight": [{"material": "Water", "param": ["_Color"], "time1": ["FFFFFF"],
                                        "time2": ["AAAAAA"], "time3": ["555555"], "time4": ["000000"]}]})";

TEST_F(TableCommandTest, BuildThenDumpGivesBackTheInput) {
  for (const auto& [schema, json] : {std::pair{"world", kWorld}, std::pair{"art", kArt}}) {
    SCOPED_TRACE(schema);
    WriteText("in.json", json);
    const auto build = Run({"table", "build", "--schema", schema, Path("in.json"), Path("out.bin")});
    ASSERT_EQ(build.exit, 0) << build.err;
    const auto dump = Run({"table", "dump", "--schema", schema, Path("out.bin")});
    ASSERT_EQ(dump.exit, 0) << dump.err;
    // Both sides are parsed first, so layout and white space do not matter.
    EXPECT_EQ(Json::parse(dump.out), Json::parse(json));
    // The file starts with the length of the magic string as four little-endian bytes, then "TT".
    // The explicit 6 is needed because the literal contains zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(ReadText(Path("out.bin")).substr(0, 6), std::string("\x02\0\0\0TT", 6));
  }
}

TEST_F(TableCommandTest, DumpRejectsADamagedFile) {
  WriteText("in.json", kWorld);
  ASSERT_EQ(Run({"table", "build", "--schema", "world", Path("in.json"), Path("out.bin")}).exit, 0);
  std::string bytes = ReadText(Path("out.bin"));

  std::string changed = bytes;
  // Flips one bit in the last byte of the content. The size and the header stay as they were, so
  // the digest is the one thing that no longer fits.
  changed.back() ^= 1;
  WriteText("changed.bin", changed);
  auto dump = Run({"table", "dump", "--schema", "world", Path("changed.bin")});
  EXPECT_NE(dump.exit, 0);
  // Nothing may reach standard output before the header check has passed.
  EXPECT_TRUE(dump.out.empty());
  EXPECT_NE(dump.err.find("header check failed with result 4: the digest does not match the content"),
            std::string::npos)
      << dump.err;

  // Twelve bytes hold the magic string (4 + 2), the version (4) and half of the build id's length,
  // so the header breaks off while that length is being read.
  WriteText("short.bin", bytes.substr(0, 12));
  dump = Run({"table", "dump", "--schema", "world", Path("short.bin")});
  EXPECT_NE(dump.exit, 0);
  EXPECT_NE(dump.err.find("damaged table file: Out of struct bound"), std::string::npos) << dump.err;

  // A record that claims more bytes than the file holds, under a valid digest.
  table::test::Bytes body;
  // The record claims 1000 bytes but 8 follow: 0x10000, the tag of integer field 0, and its value
  // 1.
  body.I32(table::RowTag(0)).I32(1000).I32(0x10000).I32(1);
  const auto file = table::test::FileWithBody(body.bytes);
  WriteText("record.bin", std::string(file.begin(), file.end()));
  dump = Run({"table", "dump", "--schema", "world", Path("record.bin")});
  EXPECT_NE(dump.exit, 0);
  EXPECT_NE(dump.err.find("Out of struct bound"), std::string::npos) << dump.err;

  dump = Run({"table", "dump", "--schema", "art", Path("missing.bin")});
  EXPECT_NE(dump.exit, 0);
  EXPECT_NE(dump.err.find("cannot read " + Path("missing.bin") + ": No such file or directory"),
            std::string::npos)
      << dump.err;
}

TEST_F(TableCommandTest, FileErrorsNameTheFileAndTheReasonInOneLine) {
  WriteText("in.json", kArt);
  fs::create_directories(Path("folder"));
  struct Case {
    std::string args;
    std::string message;
  };
  // On Linux a folder can be opened for reading and fails at the first read, so these cases need
  // the read itself to be checked. The last case fails on the output side, with a valid input file
  // and a missing parent folder.
  const Case cases[] = {
      {"table dump --schema world " + Path("folder"), "cannot read " + Path("folder") + ": Is a directory"},
      {"table build --schema art " + Path("folder") + " " + Path("o.bin"),
       "cannot read " + Path("folder") + ": Is a directory"},
      {"pack proto " + Path("folder") + " " + Path("o.spb"),
       "cannot read " + Path("folder") + ": Is a directory"},
      {"table build --schema art " + Path("none.json") + " " + Path("o.bin"),
       "cannot read " + Path("none.json") + ": No such file or directory"},
      {"table build --schema art " + Path("in.json") + " " + Path("no/such/out.bin"),
       "cannot write " + Path("no/such/out.bin") + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    testsupport::Outcome run = Run(c.args);
    EXPECT_EQ(run.exit, 1);
    // Including the line break in the search proves that the reason ends the line. The count below
    // then proves that no other line was written.
    EXPECT_NE(run.err.find(c.message + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  if (::geteuid() != 0) {  // root reads any file
    WriteText("locked.json", kArt);
    fs::permissions(Path("locked.json"), fs::perms::none);
    // The owner's missing read permission is enough to fail here, while root would pass, hence the
    // condition above.
    testsupport::Outcome run = Run("table build --schema art " + Path("locked.json") + " " + Path("o.bin"));
    EXPECT_NE(run.err.find("cannot read " + Path("locked.json") + ": Permission denied"), std::string::npos)
        << run.err;
  }
}

TEST_F(TableCommandTest, AFileOfTheOtherTableSetIsRefused) {
  // Both sets carry the same build id, so only their records tell them apart.
  for (const auto& [built, json, asked] :
       {std::tuple{"world", kWorld, "art"}, std::tuple{"art", kArt, "world"}}) {
    SCOPED_TRACE(built);
    WriteText("in.json", json);
    ASSERT_EQ(
        Run(std::string("table build --schema ") + built + " " + Path("in.json") + " " + Path("out.bin"))
            .exit,
        0);
    testsupport::Outcome dump = Run(std::string("table dump --schema ") + asked + " " + Path("out.bin"));
    EXPECT_EQ(dump.exit, 1);
    // A wrong --schema must leave standard output empty, so that redirected output never holds
    // part of a dump.
    EXPECT_TRUE(dump.out.empty()) << dump.out;
    EXPECT_NE(dump.err.find("not a table file of this --schema: "), std::string::npos) << dump.err;
  }
}

TEST_F(TableCommandTest, BuildRefusesBadInputAndKeepsTheOldFile) {
  WriteText("out.bin", "old");
  // The inputs fail at three depths. The first is valid JSON with valid fields and is refused for
  // its repeated key, the second fails on a field's type, and the third does not parse.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"AreaConfig": [{"ID": 1}, {"ID": 1}]})", "duplicate ID 1 in AreaConfig"},
      {R"({"AreaConfig": [{"ID": "x"}]})", "AreaConfig[0].ID: expected a 32-bit integer"},
      {R"({"AreaConfig": [)", "not valid JSON"},
  };
  for (const auto& [json, message] : cases) {
    SCOPED_TRACE(json);
    WriteText("in.json", json);
    const auto build = Run({"table", "build", "--schema", "world", Path("in.json"), Path("out.bin")});
    EXPECT_EQ(build.exit, 1);
    EXPECT_NE(build.err.find(message), std::string::npos) << build.err;
    // The output must still hold its earlier content after each failure, so it cannot be truncated
    // before the input has been accepted.
    EXPECT_EQ(ReadText(Path("out.bin")), "old");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temp file left
}

TEST_F(TableCommandTest, SchemaIsRequired) {
  WriteText("in.json", kArt);
  const auto build = Run({"table", "build", Path("in.json"), Path("out.bin")});
  // Mistakes on the command line exit with 2, while file and content errors exit with 1.
  EXPECT_EQ(build.exit, 2);
  EXPECT_NE(build.err.find("missing --schema world|art"), std::string::npos) << build.err;
  // The input here is JSON and not a table file, yet the message has to be about the misspelt
  // schema, so the option is judged before the content.
  testsupport::Outcome typo = Run("table dump --schema wrold " + Path("in.json"));
  EXPECT_EQ(typo.exit, 2);
  EXPECT_NE(typo.err.find("--schema must be world or art, not 'wrold' (did you mean world?)"),
            std::string::npos)
      << typo.err;
  // Help needs neither a schema nor files, and it goes to standard output with exit code 0.
  testsupport::Outcome help = Run("table build --help");
  EXPECT_EQ(help.exit, 0);
  EXPECT_NE(help.out.find("JSON shape"), std::string::npos);
}

}  // namespace
