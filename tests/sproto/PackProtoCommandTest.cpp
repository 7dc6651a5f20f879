// `velmora pack proto IN.sproto OUT.spb`, run as the real binary.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "sproto/SchemaCompiler.h"

namespace sproto::test {
namespace {

namespace fs = std::filesystem;

struct CommandRun {
  int code;
  std::string output;  // stdout and stderr
};

CommandRun Velmora(const std::string& args) {
  CommandRun run{-1, ""};
  FILE* pipe = ::popen((std::string(VELMORA_BINARY) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  int status = ::pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PackProtoCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(VELMORA_BINARY)) GTEST_SKIP() << "the velmora binary is not built";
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
  Write("game.spb", "old");
  CommandRun run = Velmora("pack proto " + game.string() + " " + Path("game.spb"));
  EXPECT_EQ(run.code, 0) << run.output;
  EXPECT_EQ(Read(dir / "game.spb"), CompileSchema(Read(game)));
  EXPECT_FALSE(fs::exists(dir / "game.spb.tmp"));
}

TEST_F(PackProtoCommandTest, ErrorsNameTheFileAndLineAndLeaveTheOutputAlone) {
  Write("bad.sproto", ".A {\n  a 0 : Missing\n}\n");
  Write("out.spb", "old");
  CommandRun run = Velmora("pack proto " + Path("bad.sproto") + " " + Path("out.spb"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.output.find(Path("bad.sproto") + ": line 2: undefined type 'Missing' in field 'A.a'"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(Read(dir / "out.spb"), "old");
}

TEST_F(PackProtoCommandTest, RefusesEmptySchemasAndMissingFiles) {
  Write("empty.sproto", "# nothing yet\n");
  CommandRun empty = Velmora("pack proto " + Path("empty.sproto") + " " + Path("out.spb"));
  EXPECT_EQ(empty.code, 1);
  EXPECT_NE(empty.output.find("the schema defines no types or protocols"), std::string::npos) << empty.output;
  EXPECT_FALSE(fs::exists(dir / "out.spb"));
  CommandRun missing = Velmora("pack proto " + Path("none.sproto") + " " + Path("out.spb"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.output.find("cannot read"), std::string::npos) << missing.output;
  EXPECT_EQ(Velmora("pack proto " + Path("none.sproto")).code, 2);
}

}  // namespace
}  // namespace sproto::test
