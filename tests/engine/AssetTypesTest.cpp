// Templates, textures and sprite atlases: their stored forms, decoding, failures, and loading
// them from content bundles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/ContentBundle.h"
#include "engine/Log.h"
#include "engine/SpriteAtlases.h"
#include "engine/Template.h"
#include "engine/Texture2D.h"
#include "pack/BundleWriter.h"
#include "support/LogCapture.h"
#include "support/TestImages.h"

using namespace engine;
using testsupport::Jpeg;
using testsupport::Png;

namespace {

namespace fs = std::filesystem;

// Exercises templates, textures and sprite atlases through their stored bytes, first directly and
// then through a content bundle. Checker colours the generated images, so a pixel's expected value
// follows from whether x + y is odd. Helpers damage encoded images at fixed byte offsets to reach
// particular refusals in the decoder. The direct parse and decode calls report bad input by
// throwing, while LoadImage returns false and a bundle hands back null. The last test packs the
// three asset kinds into one archive and follows an atlas from loading to its removal when the
// bundle closes.
Color Checker(int x, int y) {
  return (x + y) % 2 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 0.5f};
}

TEST(TemplateTest, ParsesAnObjectDescriptionAndKeepsItsNameAfterDestruction) {
  auto t = Template::Parse("train", R"({"name":"Train","children":[{"name":"Wagon"}]})");
  EXPECT_EQ(t->Name(), "train");
  EXPECT_EQ(t->ObjectName(), "Train");
  EXPECT_EQ(t->Description()["children"][0]["name"], "Wagon");
  // Destroy drops the description but keeps the object name, so code still holding the template
  // can say which object it described.
  t->Destroy();
  EXPECT_TRUE(t->IsDestroyed());
  EXPECT_TRUE(t->Description().is_null());
  EXPECT_EQ(t->ObjectName(), "Train");

  // In order: empty text, a value that is not an object, an object without a name, a name that is
  // not a string, and text cut off after a key. They share one exception type, so a caller needs a
  // single handler.
  for (const char* bad : {"", "[1]", "{\"children\":[]}", "{\"name\":3}", "{\"name\":"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Template::Parse("t", bad), std::runtime_error);
  }
}

TEST(Texture2DTest, DecodesPngAndJpegReplacingItsSize) {
  auto texture = std::make_shared<Texture2D>("t", 10, 10);
  // 10 x 10 pixels at 4 bytes each make 400 bytes, and a new texture starts as transparent black.
  EXPECT_EQ(texture->Pixels().size(), 400u);
  EXPECT_EQ(texture->GetPixel(9, 9), (Color{0, 0, 0, 0}));

  ASSERT_TRUE(texture->LoadImage(Png(3, 2, Checker)));
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 2);
  // 1 + 0 is odd, so this pixel is opaque red and its channels survive exactly. Pixel (0, 0) is
  // even and has alpha 0.5, which has no exact 8-bit value (127/255 is about 0.498, 128/255 about
  // 0.502), hence the tolerance there.
  Color c = texture->GetPixel(1, 0);
  EXPECT_EQ(c.r, 1.0f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_NEAR(texture->GetPixel(0, 0).a, 0.5f, 0.01f);
  // The width is now 3, so x runs from 0 to 2 and 3 is the first column outside. The size set at
  // construction no longer counts.
  EXPECT_THROW(texture->GetPixel(3, 0), std::out_of_range);

  // JPEG is lossy, so the colours are compared within 0.05 even though the image is one flat
  // green.
  ASSERT_TRUE(texture->LoadImage(Jpeg(16, 8, [](int, int) { return Color{0, 1, 0, 1}; })));
  EXPECT_EQ(texture->Width(), 16);
  EXPECT_NEAR(texture->GetPixel(5, 5).g, 1.0f, 0.05f);
  EXPECT_NEAR(texture->GetPixel(5, 5).r, 0.0f, 0.05f);

  // Bytes that are no image leave the texture as it was.
  std::string png = Png(4, 4, Checker);
  for (const std::string& bad : {std::string(), std::string("GIF89a"), png.substr(0, png.size() / 2)}) {
    EXPECT_FALSE(texture->LoadImage(bad));
    EXPECT_EQ(texture->Width(), 16);
  }
  // Decode and the constructor have no earlier state to fall back on, so they throw where
  // LoadImage returns false. A zero side is an invalid argument, not a decoding error.
  EXPECT_THROW(Texture2D::Decode("t", "not an image"), std::runtime_error);
  EXPECT_THROW(Texture2D("t", 0, 4), std::invalid_argument);
}

// A JPEG whose frame header claims that size over the data of an 8 x 8 image.
std::string JpegClaimingSize(uint16_t width, uint16_t height) {
  std::string jpeg = Jpeg(8, 8, Checker);
  const size_t frame = jpeg.find("\xff\xc0");  // marker, length (2), precision (1), height, width
  // The marker, length and precision take 5 bytes, so the height starts at frame + 5 and the width
  // at frame + 7. Both are stored high byte first: 16384 is 0x4000 and becomes 0x40, 0x00.
  jpeg[frame + 5] = static_cast<char>(height >> 8);
  jpeg[frame + 6] = static_cast<char>(height & 0xff);
  jpeg[frame + 7] = static_cast<char>(width >> 8);
  jpeg[frame + 8] = static_cast<char>(width & 0xff);
  return jpeg;
}

// A JPEG whose first Huffman table declares 16 x 17 = 272 codes, more than a table holds.
std::string JpegWithOverfullHuffmanTable() {
  std::string jpeg = Jpeg(8, 8, Checker);
  const size_t table = jpeg.find("\xff\xc4");  // marker, length (2), class and id (1), 16 counts
  // The counts start after the marker (2), length (2) and class and id (1), at table + 5. There is
  // one count for each code length from 1 to 16 bits.
  for (size_t i = 0; i < 16; ++i) jpeg[table + 5 + i] = 17;
  return jpeg;
}

// A PNG whose data chunk (the one after the 8-byte signature and the 25-byte header chunk)
// claims almost 2 GB.
std::string PngWithOverlongChunk() {
  std::string png = Png(4, 4, Checker);
  // The 33 bytes of signature and header chunk are followed by a 4-byte length, which puts the
  // type name at 37. This check fails first if the encoder ever writes another chunk before the
  // data.
  EXPECT_EQ(png.substr(37, 4), "IDAT");
  png.replace(33, 4, "\x7f\xff\xff\x00");
  return png;
}

TEST(Texture2DTest, ImagesLargerThanTheLargestTextureOrWithBrokenTablesAreRefusedBeforeDecoding) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // The limit is on the pixel count, not on either side: 8193 x 8192 is 67117056 and too many,
  // while 4096 x 16384 is exactly 67108864 and passes although one side is longer than 8192. A
  // message here may be just the first part of the full text.
  const Case cases[] = {
      {"Bomb.png", testsupport::PngClaimingSize(16384, 16384),
       "image Bomb.png: 16384 x 16384 pixels, more than the 67108864 (8192 x 8192) of the largest texture"},
      {"Wide.png", testsupport::PngClaimingSize(8193, 8192), "image Wide.png: 8193 x 8192 pixels, more than"},
      {"Strip.png", testsupport::PngClaimingSize(1u << 24, 8),
       "image Strip.png: 16777216 x 8 pixels, more than"},
      {"Bomb.jpg", JpegClaimingSize(16384, 16384), "image Bomb.jpg: 16384 x 16384 pixels, more than"},
      // At the limit the header passes and the decoder gives its own reason.
      {"Tall.png", testsupport::PngClaimingSize(4096, 16384), "image Tall.png: not a PNG or JPEG image ("},
      {"Junk.png", "not an image", "image Junk.png: not a PNG or JPEG image (unknown image type)"},
      {"Codes.jpg", JpegWithOverfullHuffmanTable(),
       "image Codes.jpg: not a PNG or JPEG image (a Huffman table of more than 256 codes)"},
      {"Inflating.png", testsupport::PngInflatingTo(size_t{8} << 20),
       "image Inflating.png: its compressed data inflates to more than a 1 x 1 image holds"},
      {"Long.png", PngWithOverlongChunk(),
       "image Long.png: not a PNG or JPEG image (a chunk reaches past the end of the file)"},
      {"Filled.jpg", "\xff\xff" + JpegWithOverfullHuffmanTable(),
       "image Filled.jpg: not a PNG or JPEG image (a Huffman"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      Texture2D::Decode(c.name, c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // LoadImage applies the same limit, but returns false, puts the reason into the optional string
  // and leaves the 2 x 2 texture as it was.
  auto texture = std::make_shared<Texture2D>("t", 2, 2);
  std::string why;
  EXPECT_FALSE(texture->LoadImage(testsupport::PngClaimingSize(16384, 16384), &why));
  EXPECT_NE(why.find("more than the 67108864"), std::string::npos) << why;
  EXPECT_EQ(texture->Width(), 2);
}

TEST(Texture2DTest, AScanWithAnUndefinedHuffmanTableDecodesTheSameEveryTime) {
  // Both the scan's components take tables 2 and 3, which the file never defines.
  std::string jpeg = Jpeg(8, 8, Checker);
  const size_t scan = jpeg.find("\xff\xda");  // marker, length (2), count (1), then id and tables
  const auto components = static_cast<size_t>(jpeg[scan + 4]);
  // The first component's id is at scan + 5 and its table byte at scan + 6; the pairs are 2 bytes
  // apart, so the next table byte is at scan + 8. The high half of 0x23 picks table 2 for DC, the
  // low half table 3 for AC.
  for (size_t i = 0; i < components; ++i) jpeg[scan + 6 + 2 * i] = 0x23;
  // What the decoder makes of it must not depend on what its memory held before.
  auto outcome = [&jpeg](uint8_t leftover) {
    // Fills and frees 17 blocks, from 16384 to 24576 bytes in steps of 512, so that a decoder
    // allocating a similar size is likely to be given memory holding the leftover value.
    for (size_t size = 16384; size <= 24576; size += 512) {
      std::vector<uint8_t> dirty(size, leftover);
      volatile uint8_t kept = dirty[size / 2];  // the memory is written and freed, not elided
      (void)kept;
    }
    // Either result is acceptable here, pixels or an error. Both are returned as a string so that
    // one comparison covers them.
    try {
      auto texture = Texture2D::Decode("undefined.jpg", jpeg);
      return std::string(texture->Pixels().begin(), texture->Pixels().end());
    } catch (const std::runtime_error& e) {
      return std::string(e.what());
    }
  };
  const std::string first = outcome(0xa5);
  for (uint8_t leftover : {0x00, 0xff, 0x5a, 0x13}) EXPECT_EQ(outcome(leftover), first);
}

TEST(SpriteAtlasTest, RoundTripsItsStoredFormAndCutsSprites) {
  std::string image = Png(8, 4, Checker);
  // The stored form is a JSON header, a zero byte, then the image file. The hand-built bad cases
  // below follow the same layout.
  std::string bytes =
      SpriteAtlas::Serialize("ui_sa", {{"left", {0, 0, 4, 4}}, {"right", {4, 1, 4, 3}}}, image);
  auto atlas = SpriteAtlas::Parse("ui_sa", bytes);
  EXPECT_EQ(atlas->AtlasName(), "ui_sa");
  EXPECT_EQ(atlas->SpriteCount(), 2u);
  auto right = atlas->GetSprite("right");
  ASSERT_NE(right, nullptr);
  // This rect ends exactly on the image's edges (4 + 4 = 8 across, 1 + 3 = 4 down), so touching
  // the border is allowed.
  EXPECT_EQ(right->Rect(), (SpriteRect{4, 1, 4, 3}));
  EXPECT_EQ(right->Texture(), atlas->Texture());
  // Asking again returns the same sprite object, so callers may compare sprites by pointer. An
  // unknown name gives null, not an exception.
  EXPECT_EQ(atlas->GetSprite("right"), right);
  EXPECT_EQ(atlas->GetSprite("middle"), nullptr);

  // The zero byte is appended as a char because one inside a C string literal would end the text
  // there. The rect marked outside starts at 5 and is 4 wide, so it ends at 9 in an image 8 wide.
  const std::vector<std::string> bad = {
      image,                                           // no header
      std::string("{\"sprites\":[]}") + '\0' + image,  // no atlas name
      std::string("{\"atlas\":\"a\",\"sprites\":[{\"name\":\"x\",\"rect\":[0,0,1]}]}") + '\0' +
          image,  // short rect
      std::string("{\"atlas\":\"a\",\"sprites\":[{\"name\":\"x\",\"rect\":[0,0,1.5,1]}]}") + '\0' + image,
      SpriteAtlas::Serialize("a", {{"x", {5, 0, 4, 4}}}, image),                       // outside
      SpriteAtlas::Serialize("a", {{"x", {0, 0, 1, 1}}, {"x", {1, 1, 1, 1}}}, image),  // twice
      SpriteAtlas::Serialize("a", {{"x", {0, 0, 1, 1}}}, "not an image"),
  };
  for (const auto& b : bad) EXPECT_THROW(SpriteAtlas::Parse("a", b), std::runtime_error);
}

TEST(SpriteAtlasTest, DestroyingTheAtlasDestroysItsTexture) {
  auto atlas =
      SpriteAtlas::Parse("a", SpriteAtlas::Serialize("a", {{"x", {0, 0, 2, 2}}}, Png(2, 2, Checker)));
  // Holding the texture separately keeps it alive past the atlas, so the test can see that it was
  // destroyed and not merely released.
  auto texture = atlas->Texture();
  atlas->Destroy();
  EXPECT_TRUE(texture->IsDestroyed());
  EXPECT_EQ(atlas->GetSprite("x"), nullptr);
}

TEST(ContentBundleAssetTypesTest, BundlesDeliverTemplatesTexturesAndRegisteredAtlases) {
  // The process id keeps test processes running at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("velmora-asset-types-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string path = (dir / "mixed.ab").string();
  // The stream is a temporary that is closed at the end of this statement, so the archive is
  // complete on disk before Open reads it.
  std::ofstream(path, std::ios::binary) << pack::BundleWriter::Archive({
      {"train", AssetType::Template, R"({"name":"Train"})"},
      {"livery", AssetType::Texture, Png(2, 3, Checker)},
      {"bundle_types_sa", AssetType::SpriteAtlas,
       SpriteAtlas::Serialize("bundle_types_sa", {{"x", {0, 0, 1, 1}}}, Png(2, 2, Checker))},
      {"broken", AssetType::Texture, "not an image"},
  });
  testsupport::LogCapture log;  // keeps the broken texture's error off stderr
  auto bundle = ContentBundle::Open(path, 0);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<Template>("train")->ObjectName(), "Train");
  EXPECT_EQ(bundle->LoadAsset<Texture2D>("livery")->Height(), 3);
  // One undecodable asset yields null by itself; the bundle still opens and its other assets still
  // load.
  EXPECT_EQ(bundle->LoadAsset<Texture2D>("broken"), nullptr);
  // Opening the bundle does not make the atlas findable by name. Loading it from the bundle does.
  EXPECT_EQ(SpriteAtlases::Find("bundle_types_sa"), nullptr);
  auto atlas = bundle->LoadAsset<SpriteAtlas>("bundle_types_sa");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(SpriteAtlases::Find("bundle_types_sa"), atlas);
  // Closing the bundle with its assets destroys the atlas, which then no longer counts as loaded.
  bundle->Close(true);
  EXPECT_EQ(SpriteAtlases::Find("bundle_types_sa"), nullptr);
  fs::remove_all(dir);
}

}  // namespace
