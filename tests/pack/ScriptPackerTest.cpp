// Packing a script tree: one bundle per source under its module key, the manifest, the version
// file, reproducible output, key clashes, stale bundles and progress.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "PackTestSupport.h"
#include "engine/BundleManifest.h"
#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "formats/ModuleNaming.h"
#include "formats/ScriptSources.h"
#include "pack/BundleWriter.h"
#include "pack/ScriptPacker.h"

using pack::ScriptPacker;

namespace {

namespace fs = std::filesystem;

using packtest::ReadFile;
using packtest::Snapshot;

// Packs a small script tree and checks the files that come out against each other. Each test
// starts from the same three scripts and two files that are not scripts, changes the tree if it
// needs to, and runs the packer. The output is a Script folder with the bundles, their manifest
// and a sources file, plus script_version beside that folder. The manifest's hashes lead to each
// bundle's offset, and the version file's digests cover whole files. Error tests also check that a
// failed pack leaves no output behind.
class ScriptPackerTest : public ::testing::Test {
 protected:
  ScriptPackerTest() {
    root = fs::temp_directory_path() / ("velmora-scripts-" + std::to_string(::getpid()));
    fs::remove_all(root);
    src = root / "scripts";
    content = root / "packaged";
    Source("main.lua", "require 'ui/UIManager'\nfunction Main() end\n");
    Source("ui/UIManager.lua", "return {}\n");
    Source("uigencode/loading/ui/loadingpanel.lua", "return 'panel'\n");
    Source("README.md", "not a script");
    Source("ui/notes.lua.txt", "not a script either");
  }
  ~ScriptPackerTest() override {
    engine::ContentBundle::CloseAll(false);
    fs::remove_all(root);
  }

  // Takes a path relative to src. An existing file is replaced, which is how tests edit a script
  // of the starting tree.
  void Source(const std::string& path, const std::string& text) {
    fs::create_directories((src / path).parent_path());
    std::ofstream(src / path, std::ios::binary) << text;
  }

  // An empty target stands for the usual content folder; another one lets a test pack the same
  // sources twice into separate places.
  ScriptPacker::Result Pack(bool offset = true, int32_t patchVersion = 21, const fs::path& to = {}) {
    ScriptPacker::Options options;
    options.patchVersion = patchVersion;
    options.offset = offset;
    return ScriptPacker::Pack(src, to.empty() ? content : to, options);
  }

  // Opens at 0 even after a pack with offsets, since the manifest has no leading bytes. Gives null
  // when the bundle does not open, so callers assert on the result before using it.
  std::shared_ptr<engine::BundleManifest> LoadManifest() {
    auto bundle = engine::ContentBundle::Open((content / "Script" / "Script").string(), 0);
    if (!bundle) return nullptr;
    auto manifest = bundle->LoadAsset<engine::BundleManifest>("AssetBundleManifest");
    bundle->Close(false);
    return manifest;
  }

  fs::path root, src, content;
};

TEST_F(ScriptPackerTest, EachScriptBecomesABundleUnderItsModuleKey) {
  auto result = Pack();
  EXPECT_EQ(result.scripts, 3u);
  EXPECT_EQ(result.written, 6u);  // three bundles, the manifest, the sources file and the version file

  auto manifest = LoadManifest();
  ASSERT_NE(manifest, nullptr);
  // The names are in byte order: '_' comes before 'g', so l_ui_uimanager.sc precedes
  // l_uigencode_loading_ui_loadingpanel.sc.
  EXPECT_EQ(manifest->AllBundles(), (std::vector<std::string>{"l_main.sc", "l_ui_uimanager.sc",
                                                              "l_uigencode_loading_ui_loadingpanel.sc"}));
  const std::map<std::string, std::string> modules = {
      {"main", "require 'ui/UIManager'\nfunction Main() end\n"},
      {"ui/UIManager", "return {}\n"},
      {"uigencode/loading/ui/loadingpanel", "return 'panel'\n"}};
  for (const auto& [module, source] : modules) {
    SCOPED_TRACE(module);
    // Found the way the script host's loader looks it up.
    const std::string name = ModuleNaming::BundleKey(module) + ".sc";
    const fs::path file = content / "Script" / name;
    // The offset is not stored with the bundle but worked out from the manifest's hash. If hash
    // and file did not belong together, the wrong number of bytes would be skipped and the digest
    // below would differ.
    const uint64_t offset = ModuleNaming::BundleOffset(manifest->Hash(name), true);
    const std::string bytes = ReadFile(file);
    EXPECT_EQ(pack::BundleWriter::Md5(bytes.substr(offset)), manifest->Hash(name));
    auto bundle = engine::ContentBundle::Open(file.string(), offset);
    ASSERT_NE(bundle, nullptr);
    auto text = bundle->LoadAsset<engine::TextAsset>(ModuleNaming::AssetName(module));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Bytes(), source);
    // One script per bundle, with nothing else packed beside it.
    EXPECT_EQ(bundle->LoadAllAssets().size(), 1u);
  }
}

TEST_F(ScriptPackerTest, TheVersionFileListsEveryFileOfTheSetWithItsMd5) {
  Pack(true, 7);
  // Digests the file as it lies on disk, leading bytes included, whereas the manifest's hash
  // covers only the archive behind them. With offsets on, the two can differ for the same bundle.
  auto md5 = [&](const std::string& name) {
    return pack::BundleWriter::Md5(ReadFile(content / "Script" / name)).ToString();
  };
  // Compared as exact text, so key order and the absence of spaces count too. The bundles come in
  // manifest order, followed by the manifest itself under the name Script.
  EXPECT_EQ(ReadFile(content / "script_version"),
            "{\"isExtractAll\":true,\"isDownloadAll\":true,\"files\":{"
            "\"l_main.sc\":\"" +
                md5("l_main.sc") +
                "\","
                "\"l_ui_uimanager.sc\":\"" +
                md5("l_ui_uimanager.sc") +
                "\","
                "\"l_uigencode_loading_ui_loadingpanel.sc\":\"" +
                md5("l_uigencode_loading_ui_loadingpanel.sc") +
                "\","
                "\"Script\":\"" +
                md5("Script") +
                "\"},"
                "\"patchVersion\":7}");
}

TEST_F(ScriptPackerTest, WithoutOffsetsEveryBundleStartsWithItsArchive) {
  Pack(false);
  auto manifest = LoadManifest();
  ASSERT_NE(manifest, nullptr);
  for (const auto& name : manifest->AllBundles()) {
    const std::string bytes = ReadFile(content / "Script" / name);
    // With no leading bytes the file is the archive, so its digest equals the manifest's hash
    // directly.
    EXPECT_EQ(pack::BundleWriter::Md5(bytes), manifest->Hash(name)) << name;
    EXPECT_NE(engine::ContentBundle::Open((content / "Script" / name).string(), 0), nullptr) << name;
  }
}

TEST_F(ScriptPackerTest, PackingIsReproducible) {
  Pack();
  auto first = Snapshot(content);
  auto again = Pack();
  // The count covers only files whose content changed, so a second pack of the same tree writes
  // none.
  EXPECT_EQ(again.written, 0u);
  EXPECT_EQ(Snapshot(content), first);
  // A fresh folder gets the very same bytes.
  Pack(true, 21, root / "other");
  // Both packs read the same src folder. That matters because the sources file records full source
  // paths and would differ for a tree elsewhere.
  EXPECT_EQ(Snapshot(root / "other"), first);
}

TEST_F(ScriptPackerTest, AChangedSourceRewritesItsBundleTheManifestAndTheVersionFile) {
  Pack();
  auto before = Snapshot(content);
  Source("ui/UIManager.lua", "return { changed = true }\n");
  // The three are the bundle, the manifest with its new hash, and the version file with its new
  // digests. The sources file stays as it was, because neither the bundle names nor the source
  // paths changed.
  EXPECT_EQ(Pack().written, 3u);
  auto after = Snapshot(content);
  EXPECT_EQ(after["Script/l_main.sc"], before["Script/l_main.sc"]);
  EXPECT_NE(after["Script/l_ui_uimanager.sc"], before["Script/l_ui_uimanager.sc"]);
  EXPECT_NE(after["Script/Script"], before["Script/Script"]);
  EXPECT_NE(after["script_version"], before["script_version"]);
}

TEST_F(ScriptPackerTest, BundlesWithoutASourceAreRemoved) {
  Pack();
  // A file without the bundle extension, to show that the clean-up leaves other files in the
  // folder alone.
  std::ofstream(content / "Script" / "keep.txt") << "not a bundle";
  fs::remove(src / "ui" / "UIManager.lua");
  auto result = Pack();
  EXPECT_EQ(result.removed, (std::vector<std::string>{"l_ui_uimanager.sc"}));
  EXPECT_FALSE(fs::exists(content / "Script" / "l_ui_uimanager.sc"));
  EXPECT_TRUE(fs::exists(content / "Script" / "keep.txt"));
  auto manifest = LoadManifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_FALSE(manifest->Contains("l_ui_uimanager.sc"));
  EXPECT_EQ(ReadFile(content / "script_version").find("l_ui_uimanager"), std::string::npos);
}

TEST_F(ScriptPackerTest, TwoSourcesWithTheSameKeyAreAnErrorNamingBoth) {
  // The key is lower case with slashes turned into underscores, so different paths can meet. The
  // first pair differs only in case and gives l_ui_uimanager; in the second, a/b/c and a_b/c both
  // give l_a_b_c.
  const std::vector<std::pair<std::string, std::string>> clashes = {
      {"ui/UIManager.lua", "UI/uimanager.lua"},
      {"a/b/c.lua", "a_b/c.lua"},
  };
  for (const auto& [existing, clash] : clashes) {
    SCOPED_TRACE(clash);
    fs::remove_all(content);
    Source(existing, "return 1");
    Source(clash, "return 2");
    try {
      Pack();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      std::string message = e.what();
      EXPECT_NE(message.find(existing), std::string::npos) << message;
      EXPECT_NE(message.find(clash), std::string::npos) << message;
      // Cuts the four characters of ".lua", since the key is made from the module name without its
      // extension.
      EXPECT_NE(message.find(ModuleNaming::BundleKey(clash.substr(0, clash.size() - 4))), std::string::npos)
          << message;
    }
    EXPECT_FALSE(fs::exists(content));  // nothing written
    // Takes the clashing file away again so that the next round fails on its own pair and not on
    // this one.
    fs::remove(src / clash);
  }
}

TEST_F(ScriptPackerTest, ScriptsThatDoNotCompileAreNamedWithTheirLineAndNothingIsWritten) {
  // Two broken scripts at once: both must appear in a single error, so the packer cannot stop at
  // the first. The other two scripts compile, yet they must not be written either.
  Source("main.lua", "local x = 1\nprint((x = 2))\n");
  Source("ui/broken.lua", "function f(\n");
  try {
    Pack();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("2 scripts do not compile"), std::string::npos) << message;
    EXPECT_NE(message.find((src / "main.lua").generic_string() + ":2: ')' expected near '='"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find((src / "ui/broken.lua").generic_string() + ":2:"), std::string::npos) << message;
  }
  EXPECT_FALSE(fs::exists(content));
}

TEST_F(ScriptPackerTest, TheSourcesFileNamesTheSourceOfEveryBundle) {
  Pack();
  auto sources = ScriptSources::Parse(ReadFile(content / "Script" / ScriptSources::kFileName));
  // Keys lose the case and the folders of a path, so the bundle name alone cannot lead back to
  // ui/UIManager.lua. The map keeps the full path as it was spelt.
  EXPECT_EQ(sources, (std::map<std::string, std::string>{
                         {"l_main.sc", (src / "main.lua").generic_string()},
                         {"l_ui_uimanager.sc", (src / "ui/UIManager.lua").generic_string()},
                         {"l_uigencode_loading_ui_loadingpanel.sc",
                          (src / "uigencode/loading/ui/loadingpanel.lua").generic_string()}}));
  // Not part of the script set: the version file leaves it out.
  EXPECT_EQ(ReadFile(content / "script_version").find("\"sources\""), std::string::npos);
}

TEST_F(ScriptPackerTest, AnOutputFolderThatCannotBeMadeNamesTheReason) {
  fs::create_directories(root);
  // A plain file stands where a parent folder is needed, so making the folder fails with the
  // system's own reason, which must reach the message.
  std::ofstream(root / "afile") << "in the way";
  try {
    Pack(true, 21, root / "afile" / "packaged");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "cannot make the folder " + (root / "afile" / "packaged" / "Script").string() + ": Not a directory");
  }
}

TEST_F(ScriptPackerTest, AnEmptyTreeGivesAnEmptyManifest) {
  // The folder is made again after being emptied: a tree without scripts is valid, while a missing
  // folder is an error.
  fs::remove_all(src);
  fs::create_directories(src);
  EXPECT_EQ(Pack().scripts, 0u);
  auto manifest = LoadManifest();
  ASSERT_NE(manifest, nullptr);
  EXPECT_TRUE(manifest->AllBundles().empty());
  // The manifest is still written and listed, so it is the first entry under files even when there
  // are no bundles.
  EXPECT_NE(ReadFile(content / "script_version").find("\"files\":{\"Script\":"), std::string::npos);
}

TEST_F(ScriptPackerTest, AMissingSourceFolderIsAnError) {
  fs::remove_all(src);
  EXPECT_THROW(Pack(), std::runtime_error);
  EXPECT_FALSE(fs::exists(content));
}

TEST_F(ScriptPackerTest, ProgressIsReportedForEveryScript) {
  std::vector<std::pair<size_t, size_t>> calls;
  ScriptPacker::Options options;
  // Calls are appended without a lock and compared in order, so the packer has to report one at a
  // time. The count starts at 1, after the first script, and ends at the total.
  options.progress = [&](size_t done, size_t total) { calls.emplace_back(done, total); };
  ScriptPacker::Pack(src, content, options);
  EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
}

}  // namespace
