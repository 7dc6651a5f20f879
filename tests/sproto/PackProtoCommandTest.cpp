// `velmora pack proto IN.sproto OUT.spb`, run as the real binary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sproto/SchemaCompiler.h"
#include "support/ChildProcess.h"

namespace sproto::test {
namespace {

namespace fs = std::filesystem;

// stdout and stderr together in `out`.
testsupport::Outcome Velmora(std::vector<std::string> args) {
  // The binary's path goes in front of the arguments; args is a by-value copy, so the caller's
  // list stays as it was.
  args.insert(args.begin(), VELMORA_BINARY);
  return testsupport::ChildProcess(std::move(args)).Finish();
}

// A file that cannot be opened reads as an empty string, so tests that care about existence ask
// fs::exists as well.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PackProtoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping returns before dir is set, and TearDown relies on that: an empty dir means there is
    // nothing to remove.
    if (!fs::exists(VELMORA_BINARY)) GTEST_SKIP() << "the velmora binary is not built";
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("sproto_pack_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string Path(const std::string& name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(PackProtoCommandTest, WritesTheCompiledBinary) {
  fs::path game = fs::path(VELMORA_SOURCE_DIR) / "examples/railway/proto/game.sproto";
  // The output already exists, so the command has to replace it and not just create it.
  Write("game.spb", "old");
  const auto run = Velmora({"pack", "proto", game.string(), Path("game.spb")});
  EXPECT_EQ(run.exit, 0) << run.out;
  // The expected bytes come from the same compiler called in-process, so this checks the command's
  // reading and writing, not the binary format.
  EXPECT_EQ(Read(dir / "game.spb"), CompileSchema(Read(game)));
  EXPECT_FALSE(fs::exists(dir / "game.spb.tmp"));
}

TEST_F(PackProtoCommandTest, ErrorsNameTheFileAndLineAndLeaveTheOutputAlone) {
  // The undefined type stands on the second line of the text, which is the line the message must
  // name.
  Write("bad.sproto", ".A {\n  a 0 : Missing\n}\n");
  Write("out.spb", "old");
  const auto run = Velmora({"pack", "proto", Path("bad.sproto"), Path("out.spb")});
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.out.find(Path("bad.sproto") + ": line 2: undefined type 'Missing' in field 'A.a'"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Read(dir / "out.spb"), "old");
}

TEST_F(PackProtoCommandTest, RefusesEmptySchemasAndMissingFiles) {
  // A schema with only a comment has no syntax error, yet it must fail and create no output.
  Write("empty.sproto", "# nothing yet\n");
  const auto empty = Velmora({"pack", "proto", Path("empty.sproto"), Path("out.spb")});
  EXPECT_EQ(empty.exit, 1);
  EXPECT_NE(empty.out.find("the schema defines no types or protocols"), std::string::npos) << empty.out;
  EXPECT_FALSE(fs::exists(dir / "out.spb"));
  const auto missing = Velmora({"pack", "proto", Path("none.sproto"), Path("out.spb")});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.out.find("cannot read"), std::string::npos) << missing.out;
  // With the output argument left out the exit code is 2, although the input is missing too; 1 is
  // the code for the failures above.
  EXPECT_EQ(Velmora({"pack", "proto", Path("none.sproto")}).exit, 2);
}

}  // namespace
}  // namespace sproto::test
