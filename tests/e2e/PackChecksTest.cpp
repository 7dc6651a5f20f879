// `velmora pack` checks the game's sources before it writes anything: scripts that do not
// compile, and output folders that cannot be made, each named with the reason.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

class PackChecksTest : public ::testing::Test {
 protected:
  Outcome Pack(const std::vector<std::string>& args) {
    std::vector<std::string> words{"pack"};
    words.insert(words.end(), args.begin(), args.end());
    return RunVelmora(words);
  }
  Scratch scratch;
};

TEST_F(PackChecksTest, ScriptsThatDoNotCompileFailThePackWithTheirSourceLine) {
  WriteFile(scratch / "scripts/main.lua", "function Main()\n  local x = 1\nend end\n");
  WriteFile(scratch / "scripts/ui/panel.lua", "return {\n  width = 3,\n  height = = 4,\n}\n");
  WriteFile(scratch / "scripts/ui/fine.lua", "return {}\n");
  const Outcome packed = Pack({"scripts", (scratch / "scripts").string(), (scratch / "packaged").string()});
  EXPECT_EQ(packed.exit, 1);
  const std::string scripts = (scratch / "scripts").string();
  EXPECT_TRUE(InOrder(packed.err, {"velmora pack scripts: 2 scripts do not compile, nothing written:",
                                   scripts + "/main.lua:3: <eof> expected near 'end'",
                                   scripts + "/ui/panel.lua:3: unexpected symbol near '='"}))
      << packed.err;
  EXPECT_FALSE(fs::exists(scratch / "packaged"));
}

TEST_F(PackChecksTest, AnOutputFolderThatCannotBeMadeIsNamedWithTheReason) {
  WriteFile(scratch / "scripts/main.lua", "return {}\n");
  WriteFile(scratch / "in-the-way", "a file where the folder should be");
  const Outcome packed =
      Pack({"scripts", (scratch / "scripts").string(), (scratch / "in-the-way/packaged").string()});
  EXPECT_EQ(packed.exit, 1);
  EXPECT_EQ(packed.err, "velmora pack scripts: cannot make the folder " +
                            (scratch / "in-the-way/packaged/Script").string() + ": Not a directory\n");
}

}  // namespace
}  // namespace e2e
