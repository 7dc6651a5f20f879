// What the author of a new game meets with `velmora run`: a module of the game's own at start,
// sources changed since they were packed, a font file where a font resource belongs, and the
// version of the program.

#include <regex>

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

const fs::path kMinimalSources = fs::path(VELMORA_SOURCE_DIR) / "examples/minimal";

class GameAuthoringTest : public ::testing::Test {
 protected:
  // The minimal game's source folder (scenes, resources, scripts; nothing packed), copied.
  fs::path Game() {
    const fs::path game = scratch / "game";
    fs::copy(kMinimalSources, game, fs::copy_options::recursive);
    fs::remove(game / "CMakeLists.txt");
    return game;
  }
  Outcome Run(const fs::path& game, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"run", game.string(), "--data", (scratch / "data").string(), "--fast"};
    args.insert(args.end(), more.begin(), more.end());
    return RunVelmora(args);
  }

  Scratch scratch;
};

constexpr const char* kHelperMain =
    "local helper = require 'ui/helper'\n"
    "function Main() print(helper.greeting) end\n"
    "function GetContainer() return nil end\n"
    "function MainUpdate() CS.Engine.Application.Quit() end\n";

TEST_F(GameAuthoringTest, AGamesOwnModuleOpensAtStartWhenGameJsonListsItsBundle) {
  const fs::path game = Game();
  WriteFile(game / "scripts/main.lua", kHelperMain);
  WriteFile(game / "scripts/ui/helper.lua", "return { greeting = 'helped' }\n");

  const Outcome unlisted = Run(game);
  EXPECT_EQ(unlisted.exit, 1);
  EXPECT_TRUE(
      InOrder(unlisted.err, {"module 'ui/helper' not found", "bundle l_ui_helper is packed but not open",
                             "only the initial bundles are open (l_main)",
                             "add \"l_ui_helper\" to \"extraInitBundles\" in game.json"}));

  WriteFile(game / "game.json", R"({ "name": "helped", "extraInitBundles": ["l_ui_helper"] })");
  const Outcome listed = Run(game);
  EXPECT_EQ(listed.exit, 0) << listed.err;
  EXPECT_EQ(listed.out, "helped\n");
}

// A game folder's own sources are packed when they changed since; content packed from sources
// elsewhere is played as it is, with a warning naming the command that packs it again.
TEST_F(GameAuthoringTest, ChangedSourcesArePackedOrWarnedAbout) {
  const fs::path game = Game();
  const Outcome first = Run(game);
  EXPECT_EQ(first.exit, 0) << first.err;
  EXPECT_TRUE(InOrder(first.err, {(game / "scripts").string() + " is not packed yet: velmora pack scripts",
                                  "pack scripts: 1 script"}));
  EXPECT_EQ(first.out, "hello from the minimal game\nsaving\nbye after 3 frames\n");

  const Outcome again = Run(game);
  EXPECT_EQ(again.err.find("pack scripts"), std::string::npos) << again.err;

  // Packed with options: the run packs alike.
  ASSERT_EQ(RunVelmora(
                {"pack", "scripts", (game / "scripts").string(), (game / "packaged").string(), "--no-offset"})
                .exit,
            0);
  WriteFile(game / "scripts/main.lua",
            "function Main() print('changed') end\nfunction GetContainer() return nil end\n"
            "function MainUpdate() CS.Engine.Application.Quit() end\n");
  const Outcome changed = Run(game, {"--set", "isABEncrypt=false"});
  EXPECT_EQ(changed.exit, 0) << changed.err;
  EXPECT_NE(
      changed.err.find(" changed since it was packed: velmora pack scripts " + (game / "scripts").string() +
                       " " + (game / "packaged").string() + " --no-offset"),
      std::string::npos)
      << changed.err;
  EXPECT_EQ(changed.out, "changed\n");

  // Sources outside the game folder: packed from there, then changed.
  const fs::path elsewhere = scratch / "elsewhere";
  fs::rename(game / "scripts", elsewhere);
  ASSERT_EQ(RunVelmora({"pack", "scripts", elsewhere.string(), (game / "packaged").string()}).exit, 0);
  WriteFile(elsewhere / "main.lua", "error('never packed')\n");
  const Outcome stale = Run(game);
  EXPECT_EQ(stale.exit, 0) << stale.err;
  EXPECT_EQ(stale.out, "changed\n");
  EXPECT_NE(stale.err.find("velmora run: warning: " + elsewhere.string() +
                           " changed since it was packed into " + (game / "packaged").string() +
                           "; this run plays the content packed before (velmora "
                           "pack scripts " +
                           elsewhere.string()),
            std::string::npos)
      << stale.err;
}

// The run holds no signing key: a signed set whose sources changed is played as it is, and the
// warning names the signing pack.
TEST_F(GameAuthoringTest, ASignedSetIsNeverRepackedUnsigned) {
  const fs::path game = Game();
  const fs::path key = scratch / "content.key";
  ASSERT_EQ(RunVelmora({"key", "new", key.string()}).exit, 0);
  const std::string scripts = (game / "scripts").string(), packaged = (game / "packaged").string();
  const Outcome packed = RunVelmora({"pack", "scripts", scripts, packaged, "--sign", key.string()});
  ASSERT_EQ(packed.exit, 0) << packed.err;
  const std::string signature = ReadFile(game / "packaged/script_version.sig");
  EXPECT_EQ(ReadFile(game / "packaged/.pack-record.json").find("content.key"), std::string::npos);
  WriteFile(game / "scripts/main.lua", "error('not packed')\n");
  const Outcome run = Run(game);
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, "hello from the minimal game\nsaving\nbye after 3 frames\n");
  EXPECT_NE(run.err.find("velmora run: warning: " + scripts + " changed since it was packed into " +
                         packaged + "; this run plays the content packed before (velmora pack scripts " +
                         scripts + " " + packaged + " --sign KEYFILE packs it again)"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(game / "packaged/script_version.sig"), signature);
}

TEST_F(GameAuthoringTest, NothingPackedNamesThePackCommand) {
  const fs::path game = Game();
  fs::remove_all(game / "scripts");
  const Outcome run = Run(game);
  EXPECT_EQ(run.exit, 1);
  EXPECT_TRUE(InOrder(run.err, {"module 'main' not found",
                                "bundle l_main, asset main.bytes: there is no "
                                "Script/l_main.sc",
                                "velmora pack scripts SCRIPTS_DIR GAME_DIR/packaged"}));
}

// A font file where the font resource belongs: one warning that says what the resource must
// hold, none of the file's bytes, and the run goes on with the default font.
TEST_F(GameAuthoringTest, AFontFileAsTheFontResourceIsRefusedInOneLine) {
  const fs::path game = Game();
  std::string font("\x00\x01\x00\x00\x00\x10\x01\x00\x00\x04", 10);
  for (int i = 0; i < 4000; ++i) font += static_cast<char>(i * 37 % 256);
  WriteFile(game / "resources/Font/SourceHanSansCN-Heavy.ttf", font);
  const Outcome run = Run(game, {"--log", "w"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const std::string refused =
      "font resource SourceHanSansCN-Heavy.ttf refused: it is a binary file (4010 bytes";
  std::istringstream err(run.err);
  size_t lines = 0;
  for (std::string text; std::getline(err, text);) lines += text.find("font") != std::string::npos;
  EXPECT_EQ(lines, 1u) << run.err;
  EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a font resource is a text file of installed font family names"), std::string::npos);
  EXPECT_LT(run.err.size(), 2000u) << run.err;
  for (unsigned char c : run.err) ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << run.err;
}

TEST_F(GameAuthoringTest, VersionNamesTheReleaseAndTheCommit) {
  const std::regex line(R"(velmora [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{12}|unknown)\)\n)");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"run", "--version"}, {"pack", "scripts", "--version"}}) {
    const Outcome run = RunVelmora(args);
    EXPECT_EQ(run.exit, 0) << args.front();
    EXPECT_TRUE(std::regex_match(run.out, line)) << run.out;
  }
  EXPECT_NE(RunVelmora({"run", "--help"}).out.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace e2e
