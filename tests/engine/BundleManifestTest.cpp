// 128-bit hashes: words, text and parsing; bundle manifests: lookup and their JSON form.

#include <gtest/gtest.h>

#include "engine/BundleManifest.h"
#include "formats/Hash128.h"

using namespace engine;

namespace {

// Checks 128-bit hashes and the bundle manifests that store them. Hashes are parsed from text or
// built from four words, and both ways must agree on byte order because the manifest's JSON holds
// the text form. SampleEntries provides a small dependency graph that the manifest tests query,
// serialize, parse back and destroy. Unknown bundle names get empty answers, while duplicate names
// and malformed text are refused with exceptions.
TEST(Hash128Test, WordsAreTheLittleEndianWordsOfTheBytesInOrder) {
  auto hash = Hash128::Parse("0102030405060708090a0b0c0d0e0f10");
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->Word(0), 0x04030201u);
  EXPECT_EQ(hash->Word(1), 0x08070605u);
  EXPECT_EQ(hash->Word(2), 0x0c0b0a09u);
  EXPECT_EQ(hash->Word(3), 0x100f0e0du);
  EXPECT_EQ(Hash128::FromWords(0x04030201u, 0x08070605u, 0x0c0b0a09u, 0x100f0e0du), *hash);
  EXPECT_EQ(hash->ToString(), "0102030405060708090a0b0c0d0e0f10");
}

TEST(Hash128Test, ParsesEitherCaseAndRejectsAnythingElse) {
  EXPECT_EQ(Hash128::Parse("D41D8CD98F00B204E9800998ECF8427E")->ToString(),
            "d41d8cd98f00b204e9800998ecf8427e");
  // Refused are empty text, 31 digits, 33 digits, a letter outside a to f, and 32 characters of
  // which the last is a space. Parse reports this with an empty result, not an exception.
  for (const char* bad : {"", "d41d8cd98f00b204e9800998ecf8427", "d41d8cd98f00b204e9800998ecf8427e0",
                          "g41d8cd98f00b204e9800998ecf8427e", "d41d8cd98f00b204e9800998ecf8427 "})
    EXPECT_FALSE(Hash128::Parse(bad)) << bad;
}

std::vector<BundleManifest::Entry> SampleEntries() {
  // a.ab needs b.ab directly and c.ab through it. The full list puts c.ab first, ahead of the
  // bundle that depends on it, and the tests compare that order exactly.
  return {{"a.ab", Hash128::FromWords(1, 2, 3, 4), {"b.ab"}, {"c.ab", "b.ab"}},
          {"b.ab", Hash128::FromWords(5, 6, 7, 8), {"c.ab"}, {"c.ab"}},
          {"c.ab", Hash128::FromWords(9, 10, 11, 12), {}, {}}};
}

TEST(BundleManifestTest, AnswersByBundleName) {
  BundleManifest manifest("AssetBundleManifest", SampleEntries());
  EXPECT_EQ(manifest.AllBundles(), (std::vector<std::string>{"a.ab", "b.ab", "c.ab"}));
  EXPECT_EQ(manifest.Hash("b.ab"), Hash128::FromWords(5, 6, 7, 8));
  EXPECT_EQ(manifest.DirectDependencies("a.ab"), (std::vector<std::string>{"b.ab"}));
  EXPECT_EQ(manifest.AllDependencies("a.ab"), (std::vector<std::string>{"c.ab", "b.ab"}));
  EXPECT_TRUE(manifest.Contains("c.ab"));
  EXPECT_FALSE(manifest.Contains("d.ab"));
  // An unknown name gives a default hash and empty lists, so callers that must tell it from a
  // bundle without dependencies need Contains.
  EXPECT_EQ(manifest.Hash("d.ab"), Hash128{});
  EXPECT_TRUE(manifest.AllDependencies("d.ab").empty());
  EXPECT_TRUE(manifest.DirectDependencies("d.ab").empty());
  // Two entries of one name would make lookup ambiguous, so the constructor refuses them with
  // invalid_argument. In parsed text the same mistake surfaces as runtime_error.
  EXPECT_THROW(BundleManifest("m", {{"x", {}, {}, {}}, {"x", {}, {}, {}}}), std::invalid_argument);
}

TEST(BundleManifestTest, SerializedFormParsesBackToTheSameManifest) {
  BundleManifest manifest("AssetBundleManifest", SampleEntries());
  std::string text = manifest.Serialize();
  // Words are written low byte first, so 1 becomes 01000000. Comparing raw text also pins the key
  // order and the absence of spaces.
  const std::string first =
      "{\"bundles\":[{\"name\":\"a.ab\",\"hash\":\"01000000020000000300000004000000\","
      "\"dependencies\":[\"b.ab\"],\"allDependencies\":[\"c.ab\",\"b.ab\"]},";
  EXPECT_EQ(text.substr(0, first.size()), first);
  auto parsed = BundleManifest::Parse("AssetBundleManifest", text);
  EXPECT_EQ(parsed->Name(), "AssetBundleManifest");
  EXPECT_EQ(parsed->AllBundles(), manifest.AllBundles());
  for (const auto& name : manifest.AllBundles()) {
    EXPECT_EQ(parsed->Hash(name), manifest.Hash(name));
    EXPECT_EQ(parsed->DirectDependencies(name), manifest.DirectDependencies(name));
    EXPECT_EQ(parsed->AllDependencies(name), manifest.AllDependencies(name));
  }
}

TEST(BundleManifestTest, MalformedTextIsRejected) {
  // These two keys are valid by themselves, so each case that uses them fails for what is put
  // around them: missing lists, a number as a dependency, an object in place of a list, or the
  // same name twice.
  const char* entry = "\"name\":\"x\",\"hash\":\"00000000000000000000000000000000\"";
  for (std::string bad :
       {std::string("not json"), std::string("[]"), std::string("{}"), std::string("{\"bundles\":{}}"),
        std::string("{\"bundles\":[1]}"), "{\"bundles\":[{" + std::string(entry) + "}]}",
        "{\"bundles\":[{" + std::string(entry) + ",\"dependencies\":[],\"allDependencies\":[2]}]}",
        "{\"bundles\":[{" + std::string(entry) + ",\"dependencies\":{},\"allDependencies\":[]}]}",
        std::string("{\"bundles\":[{\"name\":\"x\",\"hash\":\"00\",\"dependencies\":[],"
                    "\"allDependencies\":[]}]}"),
        "{\"bundles\":[{" + std::string(entry) + ",\"dependencies\":[],\"allDependencies\":[]},{" + entry +
            ",\"dependencies\":[],\"allDependencies\":[]}]}"}) {
    EXPECT_THROW(BundleManifest::Parse("m", bad), std::runtime_error) << bad;
  }
}

TEST(BundleManifestTest, DestroyingEmptiesTheManifest) {
  auto manifest = std::make_shared<BundleManifest>("AssetBundleManifest", SampleEntries());
  manifest->Destroy();
  EXPECT_TRUE(manifest->IsDestroyed());
  // A destroyed manifest can still be queried and answers as if it had no bundles, so a.ab now
  // gets the default hash.
  EXPECT_TRUE(manifest->AllBundles().empty());
  EXPECT_EQ(manifest->Hash("a.ab"), Hash128{});
}

}  // namespace
