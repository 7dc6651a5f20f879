// `velmora pack` checks the game's sources before it writes anything: scripts that do not
// compile, resource sources with unknown keys or broken JSON, and output folders that cannot be
// made, each named with the file and the place or the reason. A capture that cannot be written
// says why too.

#include "support/VelmoraProcess.h"

namespace e2e {
namespace {

// GoogleTest builds a new fixture object for each test, so the tests do not share one Scratch
// member.
class PackChecksTest : public ::testing::Test {
 protected:
  // Puts the word "pack" in front of the arguments; callers pass the kind ("scripts" or "res"),
  // the source folder and the output folder, in that order.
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
  // This one compiles: the message must count 2 scripts, not 3, and the good script must not be
  // written either.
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
  // A regular file used as a parent folder makes creating anything below it fail with "Not a
  // directory", whatever the user's permissions.
  WriteFile(scratch / "in-the-way", "a file where the folder should be");
  const Outcome packed =
      Pack({"scripts", (scratch / "scripts").string(), (scratch / "in-the-way/packaged").string()});
  EXPECT_EQ(packed.exit, 1);
  // Compares the whole of stderr, so an additional line fails the test too. The folder named is
  // the Script subfolder of the output folder, not the argument itself.
  EXPECT_EQ(packed.err, "velmora pack scripts: cannot make the folder " +
                            (scratch / "in-the-way/packaged/Script").string() + ": Not a directory\n");
}

TEST_F(PackChecksTest, ResourceSourcesWithTyposOrBrokenJsonAreRefusedNamingTheFileAndThePlace) {
  struct Case {
    const char* file;
    const char* text;
    const char* message;
  };
  // The second case lacks the comma after the array. Its place, 2:13, is the closing quote of
  // "isLooping": two spaces, then eleven characters with the quotes, in columns 3 to 13.
  const Case cases[] = {
      {"Audio/bell.asset", "{ \"audioClips\": [\"bell.ogg\"],\n  \"isLoping\": true }",
       "velmora pack res: Audio/bell.asset: unknown key \"isLoping\" (did you mean \"isLooping\"?)\n"},
      {"Audio/bell.asset", "{ \"audioClips\": [\"bell.ogg\"]\n  \"isLooping\": true }",
       "velmora pack res: Audio/bell.asset:2:13: not valid JSON: unexpected string literal; expected '}'\n"},
      {"Prefab/Signal.prefab", "{ \"name\": \"Signal\", \"tga\": \"Player\" }",
       "velmora pack res: Prefab/Signal.prefab: unknown key \"tga\" (did you mean \"tag\"?)\n"},
      {"Prefab/Signal.prefab",
       "{ \"components\": [ { \"type\": \"AudioSource\", \"fields\": { \"volumme\": 1 } } ] }",
       "velmora pack res: Prefab/Signal.prefab: components[0].fields: unknown AudioSource field \"volumme\" "
       "(did "
       "you mean \"volume\"?)\n"},
      {"Material/Rail.mat", "{ \"shader\": \"Toon\", \"colours\": {} }",
       "velmora pack res: Material/Rail.mat: unknown key \"colours\" (did you mean \"colors\"?)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the previous case's source; a bell.asset left behind would still be broken when
    // Signal.prefab is packed, and the exact comparison below expects one fault.
    fs::remove_all(scratch / "res");
    WriteFile(scratch / "res" / c.file, c.text);
    // The prefab and material cases have no Audio folder yet, and copy_file does not make missing
    // parents.
    fs::create_directories(scratch / "res/Audio");
    // A real sound under the name that bell.asset lists, so the clip it refers to exists and the
    // typo or broken JSON is the fault left to find.
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "examples/railway/res/Audio/chime.ogg",
                  scratch / "res/Audio/bell.ogg");
    const Outcome packed = Pack({"res", (scratch / "res").string(), (scratch / "packaged").string()});
    EXPECT_EQ(packed.exit, 1);
    EXPECT_EQ(packed.err, c.message);
    // The cases share this output path and nothing clears it between them, so a folder made by one
    // case would fail the later ones as well.
    EXPECT_FALSE(fs::exists(scratch / "packaged"));
  }
}

TEST_F(PackChecksTest, ACaptureThatCannotBeWrittenSaysWhy) {
  WriteFile(scratch / "in-the-way", "a file where the folder should be");
  const std::string file = (scratch / "in-the-way/shot.png").string();
  const Outcome run = RunVelmora({"run", VELMORA_MINIMAL_GAME, "--data", (scratch / "data").string(),
                                  "--frames", "2", "--capture", "1=" + file});
  EXPECT_EQ(run.exit, 1);
  // Searches instead of comparing all of stderr, because a run also prints other lines there, such
  // as its frame count.
  EXPECT_NE(run.err.find("capture " + file + ": cannot write the file: Not a directory"), std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace e2e
