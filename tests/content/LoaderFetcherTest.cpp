// UI loaders with http urls, downloaded from a real server on 127.0.0.1 through the host's
// HTTP client and answered on the main thread: images that show, failures that leave the
// loader empty with a warning naming the url, a later url that wins over an earlier one still
// on its way, and a loader gone before its answer.

#include <sys/stat.h>

#include <memory>

#include "ContentTestSupport.h"
#include "content/LoaderFetcher.h"
#include "engine/Texture2D.h"
#include "support/LogCapture.h"
#include "ui/Loader.h"

namespace {

using namespace contenttest;

class LoaderFetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SharedServer().Reset(root.Path());
    WriteFile(root / "small.png", engine::Texture2D("small", 2, 3).EncodeToPNG());
    WriteFile(root / "notes.txt", "not an image");
    Velmora::InstallLoaderFetcher();
    // The real fetcher, counting the answers that reached the main thread.
    ui::Loader::fetcher = [real = ui::Loader::fetcher, this](const std::string& url, ui::Loader::Done done) {
      real(url, [this, done](const std::string& error, std::string bytes) {
        done(error, std::move(bytes));
        ++answers;
      });
    };
  }
  void TearDown() override {
    SharedServer().Release();
    ui::Loader::fetcher = nullptr;
  }
  std::string Url(const std::string& path) const { return SharedServer().Address() + path; }

  TempDir root, data;
  // Paced: the tests hold a slow answer while frames go on, which an unpaced game's frames
  // would wait for.
  Game game{root.Path(), data.Path(), engine::Player::Settings{60, true}};
  int answers = 0;
};

TEST_F(LoaderFetcherTest, AnImageShowsOnceItArrives) {
  auto loader = std::make_shared<ui::Loader>();
  int loaded = 0;
  loader->onLoaded.push_back([&loaded] { ++loaded; });
  loader->Load(Url("/small.png"));
  EXPECT_FALSE(loader->Loaded()) << "the download runs in the background";
  ASSERT_TRUE(game.StepUntil([&] { return answers == 1; }));
  EXPECT_TRUE(loader->Loaded());
  ASSERT_NE(loader->Image(), nullptr);
  EXPECT_EQ(loader->Image()->Width(), 2);
  EXPECT_EQ(loader->Image()->Height(), 3);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(loader->Url(), Url("/small.png"));
}

TEST_F(LoaderFetcherTest, AFailedDownloadOrBytesThatAreNoImageLeaveTheLoaderEmpty) {
  for (const std::string path : {"/missing.png", "/notes.txt"}) {
    testsupport::LogCapture log;
    auto loader = std::make_shared<ui::Loader>();
    loader->Load(Url("/small.png"));
    ASSERT_TRUE(game.StepUntil([&] { return loader->Loaded(); }));
    answers = 0;
    loader->Load(Url(path));
    EXPECT_EQ(loader->Image(), nullptr) << "a new url clears the old image at once";
    ASSERT_TRUE(game.StepUntil([&] { return answers == 1; })) << path;
    EXPECT_FALSE(loader->Loaded()) << path;
    EXPECT_EQ(loader->Image(), nullptr) << path;
    EXPECT_EQ(log.Count("'" + Url(path) + "'"), 1u) << "the warning names the url";
  }
}

TEST_F(LoaderFetcherTest, ALaterUrlReplacesOneStillOnItsWay) {
  SharedServer().Override("/slow.png", SharedServer().Held(engine::Texture2D("slow", 5, 5).EncodeToPNG()));
  auto loader = std::make_shared<ui::Loader>();
  loader->Load(Url("/slow.png"));
  ASSERT_TRUE(SharedServer().WaitForRequest("/slow.png"));
  loader->Load(Url("/small.png"));
  ASSERT_TRUE(game.StepUntil([&] { return answers == 1; }));
  SharedServer().Release();
  ASSERT_TRUE(game.StepUntil([&] { return answers == 2; }));
  ASSERT_NE(loader->Image(), nullptr);
  EXPECT_EQ(loader->Image()->Width(), 2) << "the earlier answer came last and changed nothing";
  EXPECT_EQ(loader->Url(), Url("/small.png"));
}

TEST_F(LoaderFetcherTest, ALoaderGoneBeforeItsAnswerIsLeftAlone) {
  SharedServer().Override("/slow.png", SharedServer().Held(engine::Texture2D("slow", 5, 5).EncodeToPNG()));
  auto loader = std::make_shared<ui::Loader>();
  int loaded = 0;
  loader->onLoaded.push_back([&loaded] { ++loaded; });
  loader->Load(Url("/slow.png"));
  ASSERT_TRUE(SharedServer().WaitForRequest("/slow.png"));
  loader.reset();
  SharedServer().Release();
  ASSERT_TRUE(game.StepUntil([&] { return answers == 1; }));
  EXPECT_EQ(loaded, 0);
}

TEST_F(LoaderFetcherTest, FileUrlsReadImagesFromDisk) {
  testsupport::LogCapture log;
  auto loader = std::make_shared<ui::Loader>();
  loader->Load("file://" + (root / "small.png"));
  EXPECT_TRUE(loader->Loaded());
  ASSERT_NE(loader->Image(), nullptr);
  EXPECT_EQ(loader->Image()->Height(), 3);
  loader->Load("file://" + (root / "none.png"));
  EXPECT_FALSE(loader->Loaded());
  EXPECT_EQ(log.Count("file://" + (root / "none.png")), 1u);

  // A pipe with no writer would block the read for ever; a folder is no image either.
  ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
  for (const std::string& path : {root / "pipe", root.Path()}) {
    loader->Load("file://" + path);
    EXPECT_FALSE(loader->Loaded()) << path;
    EXPECT_EQ(log.Count("loader: cannot read 'file://" + path + "'"), 1u) << path;
  }
}

}  // namespace
