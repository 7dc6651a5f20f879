// Asset paths in both load modes, the local switch, and the path helpers.

#include "assets/PathUtils.h"

#include <gtest/gtest.h>

#include "AssetsTestSupport.h"
#include "common/CommonConfigs.h"

namespace {

// Checks how PathUtils turns asset names into paths. The builders take no mode argument: they read
// loadAssetMode and isUseLocal from CommonConfigs on each call, so the tests set these statics and
// compare the strings. The destructor puts both back, since a changed mode would alter the paths
// seen by later tests in the process.
class PathUtilsTest : public ::testing::Test {
 protected:
  PathUtilsTest() { assettest::Fixture(); }
  ~PathUtilsTest() override {
    CommonConfigs::loadAssetMode = AssetLoadMode::AssetBundler;
    CommonConfigs::isUseLocal = false;
  }
};

TEST_F(PathUtilsTest, EveryBuilderInBothModes) {
  const std::string res = CommonConfigs::gameResPath();
  const std::string ab = CommonConfigs::gameDataAssetABRootPath();
  struct Case {
    std::string (*build)(std::string_view);
    const char* name;
    std::string editor;
    std::string bundler;
  };
  // Editor paths keep the type's folder and mostly the case; bundle paths drop the folder and
  // lower the case, but keep subfolders, as in ui/panel. GetSpriteAtlasPath lowers the case in
  // both modes and GetAtlasPath in neither. A prefab, an effect and a map prefab called Train_Red
  // all become train_red.prefabab, so such names must differ across the three folders.
  const Case cases[] = {
      {PathUtils::GetPrefabPath, "Train_Red", res + "/Prefab/Train_Red.prefab", ab + "/train_red.prefabab"},
      {PathUtils::GetPrefabPath, "ui/Panel", res + "/Prefab/ui/Panel.prefab", ab + "/ui/panel.prefabab"},
      {PathUtils::GetEffectPath, "Train_Red", res + "/Effects/Par/Train_Red.prefab",
       ab + "/train_red.prefabab"},
      {PathUtils::GetMinMapPrefabPath, "Train_Red", res + "/Prefab/minMap/Train_Red.prefab",
       ab + "/train_red.prefabab"},
      {PathUtils::GetSpriteAtlasPath, "UI_Common", res + "/Sprite/ui_common_sa.spriteatlas",
       ab + "/ui_common_sa"},
      {PathUtils::GetAtlasPath, "UI_Common", res + "/Sprite/UI_Common.spriteatlas",
       ab + "/UI_Common.spriteatlasab"},
      {PathUtils::GetAudioPath, "BGM_Main", res + "/Audio/BGM_Main.asset", "bgm_main.assetab"},
      {PathUtils::GetShaderPath, "Toon/Lit", res + "/Shader/Toon/Lit.shader", ab + "/toon/lit.shaderab"},
      {PathUtils::GetPrefabPath, "", res + "/Prefab/.prefab", ab + "/.prefabab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommonConfigs::loadAssetMode = AssetLoadMode::Editor;
    EXPECT_EQ(PathUtils::assetRoot(), res);
    EXPECT_EQ(c.build(c.name), c.editor);
    CommonConfigs::loadAssetMode = AssetLoadMode::AssetBundler;
    EXPECT_EQ(PathUtils::assetRoot(), ab);
    EXPECT_EQ(c.build(c.name), c.bundler);
  }
}

// Audio bundle paths carry no root folder at all, so the switch has nothing to change in them.
TEST_F(PathUtilsTest, UseLocalMovesBundlePathsToThePackagedFolderExceptAudio) {
  CommonConfigs::isUseLocal = true;
  const std::string packaged = CommonConfigs::StreamingAssetABRootPath();
  EXPECT_EQ(PathUtils::assetRoot(), packaged);
  EXPECT_EQ(PathUtils::GetPrefabPath("X"), packaged + "/x.prefabab");
  EXPECT_EQ(PathUtils::GetSpriteAtlasPath("X"), packaged + "/x_sa");
  EXPECT_EQ(PathUtils::GetAtlasPath("X"), packaged + "/X.spriteatlasab");
  EXPECT_EQ(PathUtils::GetShaderPath("X"), packaged + "/x.shaderab");
  EXPECT_EQ(PathUtils::GetAudioPath("X"), "x.assetab");
  // Editor mode ignores the switch.
  CommonConfigs::loadAssetMode = AssetLoadMode::Editor;
  EXPECT_EQ(PathUtils::assetRoot(), CommonConfigs::gameResPath());
}

TEST_F(PathUtilsTest, PathHelpers) {
  EXPECT_EQ(PathUtils::NormalizePath("a\\b\\c"), "a/b/c");
  EXPECT_EQ(PathUtils::NormalizePath("a/b"), "a/b");
  EXPECT_EQ(PathUtils::ReplaceFirstPlace("x-y-x", "x", "zz"), "zz-y-x");
  EXPECT_THROW(PathUtils::ReplaceFirstPlace("abc", "d", "e"), std::invalid_argument);
  // Backslashes are normalized first, then the root C:/proj gives way to "Assets" and the rest,
  // /Assets/proj/x.png, is appended unchanged.
  EXPECT_EQ(PathUtils::GetRelativePath("C:\\proj\\Assets\\proj\\x.png", "C:/proj"),
            "Assets/Assets/proj/x.png");
  EXPECT_EQ(PathUtils::GetRelativePath("/r/a/r/b", "/r"), "Assets/a/r/b");
  // An empty root matches at the very start, so "Assets" is put in front without a slash.
  EXPECT_EQ(PathUtils::GetRelativePath("a/b", ""), "Assetsa/b");
  EXPECT_THROW(PathUtils::GetRelativePath("/elsewhere/x", "/proj"), std::invalid_argument);
  // Every "R/" is cut out, not only the leading one, so a folder inside the path that repeats the
  // root disappears too.
  EXPECT_EQ(PathUtils::GetAssetBundleNameWithPath("R/x/R/y", "R"), "x/y");
  // Building a path and stripping the root gives back the bare bundle name, the form in which the
  // manager's loads take it.
  EXPECT_EQ(PathUtils::GetAssetBundleNameWithPath(PathUtils::GetPrefabPath("Train"), PathUtils::assetRoot()),
            "train.prefabab");
  // A path without the root comes back unchanged, whereas GetRelativePath throws.
  EXPECT_EQ(PathUtils::GetAssetBundleNameWithPath("other/x", "R"), "other/x");
}

}  // namespace
