// The table reader: byte layout, header check, value kinds, bounds and damaged input.

#include "tables/TableReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

#include "TableTestUtil.h"
#include "tables/Config.h"
#include "tables/TableWriter.h"

namespace table {
namespace {

using test::Bytes;
using test::FileWithBody;

// The one-row example: table 0, integer field 0 = 7, string field 2 = "A".
const std::vector<uint8_t> kExampleBody = {0x00, 0x00, 0x0A, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00,
                                           0x00, 0x01, 0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00,
                                           0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x41};

// Loads through a heap copy of exactly the file's size, so that the address sanitizer
// catches any read past the end.
HeaderResult Load(const std::vector<uint8_t>& file, Config& root) {
  // The copy is declared before the stream, so it is destroyed after it. A size of zero is fine as
  // well, since the array allocation then still yields a valid pointer.
  auto exact = std::make_unique<uint8_t[]>(file.size());
  std::copy(file.begin(), file.end(), exact.get());
  TableStream stream(std::span<const uint8_t>(exact.get(), file.size()));
  return LoadTableSet(stream, root);
}

// Returns the text of the exception, or an empty string if there was none. The header result is
// dropped, so a file with a wrong digest also gives an empty string. Tests that want an error from
// the body must therefore pass a file whose header is valid.
std::string LoadError(const std::vector<uint8_t>& file) {
  Config root;
  try {
    Load(file, root);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(TableReaderTest, ReadsTheOneRowExample) {
  Config root;
  // The body starts with the row tag 0x000A0000, type code in the upper half and index in the
  // lower, followed by the record size 0x11. Those 17 bytes are a tag and a value for the integer
  // (4 + 4), then a tag, a length and one character for the string (4 + 4 + 1).
  ASSERT_EQ(Load(FileWithBody(kExampleBody), root), HeaderResult::Ok);
  ASSERT_EQ(root.AreaConfig.size(), 1u);
  EXPECT_EQ(root.AreaConfig[0].ID, 7);
  EXPECT_EQ(root.AreaConfig[0].AreaName, "A");
  // The record has no tag for this field, so it keeps its default.
  EXPECT_EQ(root.AreaConfig[0].ContinentID, 0);
  EXPECT_TRUE(root.AreaConfig[0].award.empty());
}

TEST(TableReaderTest, WriterProducesTheExampleBytes) {
  Config root;
  root.AreaConfig.push_back({.ID = 7, .AreaName = "A"});
  std::vector<uint8_t> file = WriteTableSet(root);
  // Fields that hold 0 or an empty list do not appear in the expected bytes, so the writer has to
  // leave them out.
  EXPECT_EQ(file, FileWithBody(kExampleBody));
  // Header offsets: "TT" at 0, version at 6, build id at 10, digest at 14 + n.
  EXPECT_EQ(file.size(), 18u + 32 + 32 + kExampleBody.size());
}

// One header and the result it must give. An empty expected means that the build id is not
// compared, which is different from expecting an empty id.
struct HeaderCase {
  const char* name;
  std::vector<uint8_t> file;
  std::optional<std::string> expected;
  HeaderResult result;
};

// Each failing case has a single thing wrong with it, so the result names that check and no other.
// The magic and version cases, for instance, carry an empty body with the digest that fits it.
std::vector<HeaderCase> HeaderCases() {
  const std::string id = "d41d8cd98f00b204e9800998ecf8427e";
  std::vector<uint8_t> good = FileWithBody(kExampleBody);
  std::vector<uint8_t> changedBody = good;
  // Replaces the final 'A' after the digest was computed, so the stored digest is out of date
  // while all lengths still fit.
  changedBody.back() = 'B';
  // The digest is right except for the case of its letters, so the reader has to compare it
  // character by character.
  std::string upper = Digest(kExampleBody);
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  return {
      {"ok", good, id, HeaderResult::Ok},
      {"ok without expected id", FileWithBody(kExampleBody, "other"), std::nullopt, HeaderResult::Ok},
      {"magic TX", Bytes().Str("TX").I32(4).Str(id).Str(Digest({})).bytes, id, HeaderResult::NotTT},
      {"magic TTT", Bytes().Str("TTT").I32(4).Str(id).Str(Digest({})).bytes, id, HeaderResult::NotTT},
      {"version 3", Bytes().Str("TT").I32(3).Str(id).Str(Digest({})).bytes, id, HeaderResult::WrongVersion},
      {"other build id", FileWithBody(kExampleBody, "other"), id, HeaderResult::WrongBuildId},
      {"changed body byte", changedBody, id, HeaderResult::WrongDigest},
      {"upper-case digest", Bytes().Str("TT").I32(4).Str(id).Str(upper).Append(kExampleBody).bytes, id,
       HeaderResult::WrongDigest},
  };
}

TEST(TableReaderTest, HeaderResults) {
  for (const auto& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    TableStream stream(c.file);
    TableReader reader(stream);
    // The view borrows the text held by the case, which outlives the call. A header that can be
    // read but does not match gives a result value; an exception is kept for data that breaks off.
    EXPECT_EQ(reader.ReadHeader(c.expected ? std::optional<std::string_view>(*c.expected) : std::nullopt),
              c.result);
  }
}

TEST(TableReaderTest, HeaderLeavesThePositionAtTheBody) {
  std::vector<uint8_t> file = FileWithBody(kExampleBody);
  TableStream stream(file);
  TableReader reader(stream);
  ASSERT_EQ(reader.ReadHeader(std::nullopt), HeaderResult::Ok);
  // For the example this is 107 - 25 = 82. Reading the header also covers the body for the digest,
  // so the position has to be at the body's first byte afterwards, or the next tag would be wrong.
  EXPECT_EQ(stream.Position(), static_cast<int64_t>(file.size() - kExampleBody.size()));
  EXPECT_EQ(reader.ReadTag(), RowTag(0));
}

TEST(TableReaderTest, DigestCoversTheStreamToItsEndNotTheBound) {
  std::vector<uint8_t> file = FileWithBody(kExampleBody);
  TableStream stream(file);
  TableReader outer(stream);
  // This reader's bound lies exactly where the body starts. A digest taken up to the bound would
  // cover no bytes and fail to match, so Ok shows that the content after it was included.
  TableReader header(outer, outer.Bound() - static_cast<int64_t>(kExampleBody.size()));
  EXPECT_EQ(header.ReadHeader(std::nullopt), HeaderResult::Ok);
}

TEST(TableReaderTest, EveryShortHeaderFailsOutOfBound) {
  std::vector<uint8_t> file = FileWithBody({});
  // The file has no body, so each shorter prefix cuts into the header. The full size is left out
  // because it loads.
  for (size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(LoadError(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(size))),
              "Out of struct bound");
  }
}

TEST(TableReaderTest, ReadsEveryValueKind) {
  enum class Colour { Red = 1, Blue = 7 };
  TableWriter w;
  w.WriteInt32(-5);
  w.WriteInt64(-1234567890123);
  w.WriteUInt32(0xFFFFFFFFu);
  w.WriteUInt64(0xFEDCBA9876543210ull);
  w.WriteFloat(1.5f);
  w.WriteBool(false);
  w.WriteBool(true);
  w.WriteEnum(Colour::Blue);
  w.WriteBytes(std::vector<uint8_t>{0, 1, 255});
  w.WriteString("héllo");
  // Finish puts the header with build id "x" in front of the values written so far, so the digest
  // covers them but not the byte added next.
  std::vector<uint8_t> body = Bytes().Append(w.Finish("x")).bytes;
  body.push_back(0x7F);  // a bool byte other than 0 and 1

  TableStream stream(body);
  TableReader reader(stream);
  // The position is at the body even after a wrong digest, which lets the reads below go on. They
  // have to follow the order of the writes, since plain values carry no tags and a wrong type
  // would shift everything behind it.
  ASSERT_EQ(reader.ReadHeader("x"), HeaderResult::WrongDigest);  // the extra byte is not covered
  EXPECT_EQ(reader.ReadInt32(), -5);
  EXPECT_EQ(reader.ReadInt64(), -1234567890123);
  EXPECT_EQ(reader.ReadUInt32(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.ReadUInt64(), 0xFEDCBA9876543210ull);
  EXPECT_EQ(reader.ReadFloat(), 1.5f);
  EXPECT_FALSE(reader.ReadBool());
  EXPECT_TRUE(reader.ReadBool());
  EXPECT_EQ(reader.ReadEnum<Colour>(), Colour::Blue);
  EXPECT_EQ(reader.ReadBytes(), (std::vector<uint8_t>{0, 1, 255}));
  EXPECT_EQ(reader.ReadString(), "héllo");
  // Any byte other than 0 has to read as true; this one is 0x7F.
  EXPECT_TRUE(reader.ReadBool());
  // All bytes are used up, so the tag read reports the end.
  EXPECT_EQ(reader.ReadTag(), -1);
}

TEST(TableReaderTest, IllFormedUtf8BecomesReplacementCharacters) {
  // 0xFF can never occur in UTF-8 and becomes one replacement character. 0xE2 0x82 is the start of
  // a three-byte sequence that breaks off, and the two bytes together become one, not two. The
  // literal is split after \xFF because the B would otherwise count as another hex digit.
  std::vector<uint8_t> bytes = Bytes()
                                   .Str(
                                       "A\xFF"
                                       "B\xE2\x82")
                                   .bytes;
  TableStream stream(bytes);
  TableReader reader(stream);
  EXPECT_EQ(reader.ReadString(), "A\uFFFDB\uFFFD");
}

TEST(TableReaderTest, ValuesNeverCrossTheBound) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::function<void(TableReader&)> read;
  };
  // The 2 GB case has the position at 4 with 2147483647 bytes asked for. That sum does not fit in
  // 32 bits, so a check that adds them in that type could wrap to a negative number and let the
  // read through. A length of -1 would pass a check of the upper limit alone.
  const std::vector<Case> cases = {
      {"int32 with 3 bytes", {1, 2, 3}, [](TableReader& r) { r.ReadInt32(); }},
      {"int64 with 7 bytes", {1, 2, 3, 4, 5, 6, 7}, [](TableReader& r) { r.ReadInt64(); }},
      {"float with 2 bytes", {1, 2}, [](TableReader& r) { r.ReadFloat(); }},
      {"bool with nothing", {}, [](TableReader& r) { r.ReadBool(); }},
      {"string length cut", {2, 0, 0}, [](TableReader& r) { r.ReadString(); }},
      {"string content cut", Bytes().I32(4).Raw("ab", 2).bytes, [](TableReader& r) { r.ReadString(); }},
      {"string of 2 GB", Bytes().I32(INT32_MAX).Raw("ab", 2).bytes, [](TableReader& r) { r.ReadString(); }},
      {"negative string length", Bytes().I32(-1).Raw("ab", 2).bytes, [](TableReader& r) { r.ReadString(); }},
      {"byte block cut", Bytes().I32(3).bytes, [](TableReader& r) { r.ReadBytes(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TableStream stream(c.bytes);
    TableReader reader(stream);
    const int64_t before = c.bytes.size() >= 4 ? 4 : 0;  // only a length that fits is consumed
    try {
      c.read(reader);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Out of struct bound");
    }
    // The limit is an upper one. The seven-byte int64 case also gets 4, although it has no length
    // to consume.
    EXPECT_LE(stream.Position(), before);
  }
}

TEST(TableReaderTest, TagIsMinusOneWithoutReadingWhenFewerThanFourBytesRemain) {
  for (size_t remaining = 0; remaining < 4; ++remaining) {
    std::vector<uint8_t> bytes(remaining, 0);
    TableStream stream(bytes);
    TableReader reader(stream);
    // Too few bytes for a tag mean the end of the data and not an error, unlike ReadInt32, which
    // throws on the same input.
    EXPECT_EQ(reader.ReadTag(), -1);
    EXPECT_EQ(stream.Position(), 0);
  }
}

TEST(TableReaderTest, SubReaderSharesThePositionAndHasItsOwnBound) {
  std::vector<uint8_t> bytes = Bytes().I32(1).I32(2).I32(3).bytes;
  TableStream stream(bytes);
  TableReader parent(stream);
  // The bound is a position in the stream and not a length. Reading moves one shared position: sub
  // takes bytes 0 to 3, parent takes 4 to 7, and sub then stands at its bound of 8 while parent
  // can go on to 12.
  TableReader sub(parent, 8);
  EXPECT_EQ(sub.ReadInt32(), 1);
  EXPECT_EQ(parent.ReadInt32(), 2);
  EXPECT_EQ(sub.ReadTag(), -1);
  EXPECT_THROW(sub.ReadInt32(), std::runtime_error);
  // Reading 3 here shows that the refused read through sub did not move the position.
  EXPECT_EQ(parent.ReadInt32(), 3);
  // A bound behind the position or past the parent's is refused.
  EXPECT_THROW(TableReader(parent, 4), std::runtime_error);
  EXPECT_THROW(TableReader(parent, 13), std::runtime_error);
}

TEST(TableReaderTest, EmptyBodyGivesEmptyTables) {
  Config root;
  ASSERT_EQ(Load(FileWithBody({}), root), HeaderResult::Ok);
  EXPECT_TRUE(root.AreaConfig.empty() && root.SiteConfig.empty() && root.SubAreaConfig.empty() &&
              root.TerrainConfig.empty());
  EXPECT_TRUE(root._AreaConfigByID.empty() && root._TerrainConfigByID.empty());
}

TEST(TableReaderTest, StrayTrailingBytesEndTheBody) {
  // Stops at 3 because four bytes would make a whole tag.
  for (size_t stray = 1; stray <= 3; ++stray) {
    SCOPED_TRACE(stray);
    std::vector<uint8_t> body = kExampleBody;
    body.insert(body.end(), stray, 0xEE);
    Config root;
    // The digest is computed over the stray bytes too, so the header passes and the row loop is
    // what has to cope with them.
    ASSERT_EQ(Load(FileWithBody(body), root), HeaderResult::Ok);
    ASSERT_EQ(root.AreaConfig.size(), 1u);
    EXPECT_EQ(root.AreaConfig[0].ID, 7);
  }
}

TEST(TableReaderTest, RecordOfSizeZeroIsARowOfDefaults) {
  Config root;
  // A size of 0 puts the record's bound at the current position, so its first tag read reports the
  // end. The row is still added and indexed, under the default ID 0.
  ASSERT_EQ(Load(FileWithBody(Bytes().I32(RowTag(1)).I32(0).bytes), root), HeaderResult::Ok);
  ASSERT_EQ(root.SiteConfig.size(), 1u);
  EXPECT_EQ(root.SiteConfig[0].ID, 0);
  EXPECT_EQ(root.SiteConfig[0].SiteName, "");
  EXPECT_TRUE(root.SiteConfig[0].passenger.empty());
  EXPECT_EQ(root.GetSiteConfigByID(0), &root.SiteConfig[0]);
}

TEST(TableReaderTest, UnknownTagsArePassedOverWithoutTheirValue) {
  Bytes row;
  // The row is 20 bytes of tags with a single value among them. For a tag it does not know, the
  // reader cannot tell how long a value would be, so it moves on by the four bytes of the tag and
  // takes the next four as another tag. That is why the unknown tags here have no values behind
  // them, and why the 5 still reaches ID.
  row.I32(MakeTag(TypeCode::Int32, 99))   // no such field
      .I32(MakeTag(TypeCode::String, 0))  // ID with the wrong type code
      .I32(MakeTag(TypeCode::Int32, 0))
      .I32(5)            // ID
      .I32(0x7FFF0000);  // unknown type code
  Bytes body;
  body.I32(MakeTag(TypeCode::Row, 9))  // a table the set does not have: its next bytes are tags
      .I32(RowTag(0))
      .I32(static_cast<int32_t>(row.bytes.size()))
      .Append(row.bytes)
      .I32(MakeTag(TypeCode::Int32, 3));
  Config root;
  // At table level the same rule lets RowTag(0) be found right after the unknown table's tag, and
  // the integer tag at the end is passed over as well.
  ASSERT_EQ(Load(FileWithBody(body.bytes), root), HeaderResult::Ok);
  ASSERT_EQ(root.AreaConfig.size(), 1u);
  EXPECT_EQ(root.AreaConfig[0].ID, 5);
}

TEST(TableReaderTest, DamagedRecordsFailCleanly) {
  const std::vector<uint8_t> field = Bytes().I32(MakeTag(TypeCode::Int32, 0)).I32(1).bytes;
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  };
  // The sizes are chosen to cut inside a value. A size of 6 holds a tag and two bytes of a number.
  // 14 holds one full list element (4 + 4), a second tag and two bytes. 20 holds the element "ab"
  // (4 + 4 + 2), a second tag, the length 5 and two of its characters. Values inside a record must
  // be checked against the record's end and not the file's, and the first as well as later list
  // elements need that check.
  const std::vector<Case> cases = {
      {"record size past the end", Bytes().I32(RowTag(0)).I32(1000).Append(field).bytes},
      {"negative record size", Bytes().I32(RowTag(0)).I32(-8).Append(field).bytes},
      {"record size cut", Bytes().I32(RowTag(0)).Raw("\x01\x00", 2).bytes},
      {"field value past the record",
       Bytes().I32(RowTag(0)).I32(6).I32(MakeTag(TypeCode::Int32, 0)).I32(1).bytes},
      // Bytes follow each record, so a read past the record's end would find data.
      {"list element past the record", Bytes()
                                           .I32(RowTag(1))
                                           .I32(14)
                                           .I32(MakeTag(TypeCode::Int32, 5))
                                           .I32(1)
                                           .I32(MakeTag(TypeCode::Int32, 5))
                                           .Raw("\x02\x00", 2)
                                           .I32(3)
                                           .bytes},
      {"first list element past the record",
       Bytes().I32(RowTag(3)).I32(6).I32(MakeTag(TypeCode::Float, 3)).Raw("\x00\x00", 2).F32(1).bytes},
      {"string list element past the record", Bytes()
                                                  .I32(RowTag(1))
                                                  .I32(20)
                                                  .I32(MakeTag(TypeCode::String, 12))
                                                  .Str("ab")
                                                  .I32(MakeTag(TypeCode::String, 12))
                                                  .I32(5)
                                                  .Raw("abcd", 4)
                                                  .bytes},
      {"string of 2 GB in a row",
       Bytes().I32(RowTag(0)).I32(12).I32(MakeTag(TypeCode::String, 2)).I32(INT32_MAX).Raw("abcd", 4).bytes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // FileWithBody gives each damaged body a matching digest, so the header passes and the error
    // has to come from the records.
    EXPECT_EQ(LoadError(FileWithBody(c.body)), "Out of struct bound");
  }
}

TEST(TableReaderTest, EveryTruncationOfABodyFailsCleanlyOrEndsAtARow) {
  Config source;
  // The IDs 0 to 2 differ, so no cut can fail with a duplicate and the one expected message is
  // enough.
  for (int i = 0; i < 3; ++i) {
    SiteConfigDefine site;
    site.ID = i;
    site.SiteName = "site " + std::to_string(i);
    site.passenger = {1, 2, 3};
    site.GoodsList = {"coal", "wood"};
    source.SiteConfig.push_back(site);
  }
  std::vector<uint8_t> file = WriteTableSet(source);
  // The 18 are the magic string with its length (6), the version (4) and the two length fields
  // (8).
  const long header = 18 + 32 + 32;  // with a build id and a digest of 32 characters each
  std::vector<uint8_t> body(file.begin() + header, file.end());
  for (size_t size = 0; size <= body.size(); ++size) {
    SCOPED_TRACE(size);
    // Each cut gets a new header with a matching digest. A cut at a record's end, or up to three
    // bytes into the next row tag, loads the rows before it. Further in, the record's size is
    // incomplete or reaches past the end, and the load throws.
    std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<long>(size));
    Config root;
    try {
      EXPECT_EQ(Load(FileWithBody(cut), root), HeaderResult::Ok);
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Out of struct bound");
    }
  }
}

TEST(TableReaderTest, RandomBytesFailCleanly) {
  // The fixed seed makes each run use the same bytes, so a failure can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint8_t> body(random() % 200);
    // About one byte in four is forced below 16, because fully random bytes would hardly ever form
    // a known tag or a small size.
    for (auto& b : body) b = static_cast<uint8_t>(random() % 4 == 0 ? random() % 16 : random());
    // Half of the rounds start like a row so that records are reached often.
    if (round % 2 && body.size() >= 8) {
      // Picks one of the four tables of the world set. The bytes that follow stay random, so the
      // record's size and fields are still arbitrary.
      int32_t tag = RowTag(static_cast<int32_t>(random() % 4));
      std::memcpy(body.data(), &tag, 4);
    }
    // With a header around it the body reaches the record code; without one the same bytes are
    // read as a header.
    for (const auto& file : {FileWithBody(body), body}) {
      Config root;
      try {
        Load(file, root);
      } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        // Duplicates are a legitimate outcome here: two records without an ID field both get ID 0.
        // Any other exception text counts as a failure.
        EXPECT_TRUE(what == "Out of struct bound" || what.starts_with("duplicate ID")) << what;
      }
    }
  }
}

}  // namespace
}  // namespace table
