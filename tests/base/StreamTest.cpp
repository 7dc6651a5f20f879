// The memory stream and the list of integers at their edges.

#include <gtest/gtest.h>

#include "base/IntList.h"
#include "base/MemoryStream.h"
#include "base/Object.h"

using namespace base;

namespace {

// The stream tests follow one position that reads, writes and seeks all move, and check after each
// call both what came back and where the position stands. The list tests apply a chain of edits to
// one list, so each expected result depends on the edits before it. Refused calls must throw and
// leave the stream's bytes and position as they were.
std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(MemoryStreamTest, ReadsAndWritesAtThePosition) {
  MemoryStream s(Bytes("hello"));
  EXPECT_EQ(s.Read(2), Bytes("he"));
  EXPECT_EQ(s.Position(), 2);
  s.Write(Bytes("LLO!"));  // overwrites and grows
  EXPECT_EQ(s.ToArray(), Bytes("heLLO!"));
  EXPECT_EQ(s.Read(10), Bytes("")) << "nothing at the end";
  EXPECT_EQ(s.ReadByte(), -1);
  // The write left six bytes, so three back from the end is position 3.
  EXPECT_EQ(s.Seek(-3, SeekOrigin::End), 3);
  EXPECT_EQ(s.Read(100), Bytes("LO!")) << "a long read stops at the end";
  EXPECT_EQ(s.Seek(1, SeekOrigin::Begin), 1);
  EXPECT_EQ(s.ReadByte(), 'e');
  // Reading the byte at 1 moved the position to 2, and one more makes 3.
  EXPECT_EQ(s.Seek(1, SeekOrigin::Current), 3);
}

TEST(MemoryStreamTest, PositionPastTheEndAndLengthChanges) {
  MemoryStream s;
  s.SetPosition(3);
  // A position past the end is allowed, and reading there returns nothing. The gap is filled only
  // when a byte is written.
  EXPECT_EQ(s.Read(1).size(), 0u);
  s.WriteByte(0xff);
  EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{0, 0, 0, 0xff})) << "the gap fills with zeros";
  s.SetLength(2);
  EXPECT_EQ(s.Position(), 2) << "the position follows a cut";
  s.SetLength(3);
  EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(MemoryStreamTest, BadArgumentsAreRefused) {
  MemoryStream s(Bytes("abc"));
  EXPECT_THROW(s.Seek(-4, SeekOrigin::End), std::invalid_argument);
  // Adding this offset to the length of 3 would overflow int64_t, so it has to be refused without
  // relying on the sum.
  EXPECT_THROW(s.Seek(INT64_MAX, SeekOrigin::End), std::invalid_argument);
  EXPECT_THROW(s.SetPosition(-1), std::invalid_argument);
  EXPECT_THROW(s.SetLength(-1), std::invalid_argument);
  EXPECT_THROW(s.SetLength(int64_t{1} << 40), std::invalid_argument);
  EXPECT_THROW(s.Read(-1), std::invalid_argument);
  EXPECT_THROW(s.WriteByte(256), std::invalid_argument);
  EXPECT_THROW(s.WriteByte(-1), std::invalid_argument);
  EXPECT_EQ(s.ToArray(), Bytes("abc")) << "a refused call changes nothing";
  EXPECT_EQ(s.Position(), 0);
}

TEST(IntListTest, EditsAndLookUps) {
  IntList list({5, 3, 9});
  list.Add(3);
  list.Insert(0, 7);
  list.Insert(5, 1);  // at the end
  EXPECT_EQ(list.ToArray(), (std::vector<int32_t>{7, 5, 3, 9, 3, 1}));
  EXPECT_EQ(list.IndexOf(3), 2);
  EXPECT_TRUE(list.Remove(3));
  // Removing the 3 at index 2 leaves 7, 5, 9, 3, 1, which puts the other 3 at index 3.
  EXPECT_EQ(list.IndexOf(3), 3) << "only the first went";
  EXPECT_FALSE(list.Remove(42));
  list.RemoveAt(0);
  list.Sort();
  EXPECT_EQ(list.ToArray(), (std::vector<int32_t>{1, 3, 5, 9}));
  list.Reverse();
  list.Set(0, -2);
  EXPECT_EQ(list.Get(0), -2);
  EXPECT_FALSE(list.Contains(9));
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(IntListTest, IndicesOutsideTheListAreRefused) {
  IntList list({1, 2});
  EXPECT_THROW(list.Get(2), std::out_of_range);
  EXPECT_THROW(list.Get(-1), std::out_of_range);
  EXPECT_THROW(list.Set(2, 0), std::out_of_range);
  // Insert accepts an index equal to the count, which appends, so 2 would be valid here and 3 is
  // the first one refused.
  EXPECT_THROW(list.Insert(3, 0), std::out_of_range);
  EXPECT_THROW(list.RemoveAt(2), std::out_of_range);
  try {
    IntList().Get(0);
    FAIL() << "no out_of_range for an empty list";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "index 0 is outside the list of 0");
  }
}

TEST(ObjectTest, IdentityEqualityAndHash) {
  Object a, b;
  EXPECT_TRUE(a.Equals(a));
  EXPECT_FALSE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), a.GetHashCode());
  EXPECT_TRUE(Object::ReferenceEquals(&a, &a));
  EXPECT_EQ(a.ToString(), "Base.Object");
}

}  // namespace
