// Images a loader downloads go through the engine's one decoder: a file whose header claims
// more pixels than the largest texture is refused before decoding, and the log says which
// url, why and the limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/LogCapture.h"
#include "support/TestImages.h"
#include "ui/Loader.h"

namespace {

TEST(LoaderImageTest, ADownloadedImageBombIsRefusedWithItsUrlAndTheLimit) {
  const std::string bomb = testsupport::PngClaimingSize(16384, 16384);
  const std::string pixel = testsupport::Png(2, 2, [](int, int) { return engine::Color{1, 0, 0, 1}; });
  ui::Loader::fetcher = [&](const std::string& url, const ui::Loader::Done& done) {
    done("", url.ends_with("bomb.png") ? bomb : pixel);
  };
  testsupport::LogCapture log;
  auto loader = std::make_shared<ui::Loader>();
  loader->Load("https://cdn.example/bomb.png");
  EXPECT_FALSE(loader->Loaded());
  EXPECT_EQ(log.Count("loader: 'https://cdn.example/bomb.png': 16384 x 16384 pixels, more than the "
                      "67108864 (8192 x 8192) of the largest texture"),
            1u);
  loader->Load("https://cdn.example/pixel.png");
  EXPECT_TRUE(loader->Loaded());
  ui::Loader::fetcher = nullptr;
}

}  // namespace
