// Net::ByteStream: growth, the refused growth at the limit, seeking, reading and the unchecked
// single-byte accesses.

#include "net/ByteStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <stdexcept>

namespace {

using Net::ByteStream;
using Bytes = std::vector<uint8_t>;

// Checks the three measures of a stream separately: the capacity, which starts at 256 and grows by
// doubling; the position, which seeks set and reads and writes advance; and the length, which is
// the end of the furthest byte written. Buffers are mostly filled with values counting up by one
// and wrapping after 255, so a byte's value tells the offset it came from. Several tests also fix
// where the position stands after a throw, because callers can observe it.
Bytes Sequence(size_t n, uint8_t first = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), first);
  return b;
}

TEST(ByteStreamTest, NewStreamIs256ZeroBytesAtPositionZero) {
  ByteStream s;
  EXPECT_EQ(s.Capcity(), 256);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(s.Buffer(), Bytes(256));
}

// Growth doubles until the position plus the new bytes fit: 1000 bytes take 256 through 512 to
// 1024, two writes of 300 need 600 and so reach 1024, and exactly 256 bytes cause no growth.
TEST(ByteStreamTest, WritesGrowByDoublingFromTheCurrentCapacity) {
  struct Case {
    std::vector<int32_t> writes;
    int32_t capacity;
  };
  const Case cases[] = {
      {{300}, 512}, {{300, 300}, 1024}, {{256}, 256}, {{257}, 512}, {{1000}, 1024}, {{100, 100, 100}, 512},
  };
  for (const auto& c : cases) {
    ByteStream s;
    int32_t total = 0;
    for (int32_t n : c.writes) {
      s.Write(Sequence(static_cast<size_t>(n)), 0, n);
      total += n;
    }
    EXPECT_EQ(s.Capcity(), c.capacity) << "after writing " << total;
    EXPECT_EQ(s.Position(), total);
  }
}

TEST(ByteStreamTest, ExpandKeepsTheWholeOldBufferAndThePosition) {
  ByteStream s;
  s.Buffer()[200] = 0xAB;
  s.Buffer()[255] = 0xCD;
  s.Seek(100, ByteStream::SEEK_BEGIN);
  s.Expand(0);
  EXPECT_EQ(s.Capcity(), 256);
  // Expand counts from the position: 100 + 157 = 257 is one byte more than the capacity, so it
  // doubles, whereas 156 would still fit.
  s.Expand(157);
  EXPECT_EQ(s.Capcity(), 512);
  EXPECT_EQ(s.Position(), 100);
  EXPECT_EQ(s.Buffer()[200], 0xAB) << "bytes beyond the position survive growth";
  EXPECT_EQ(s.Buffer()[255], 0xCD);
  EXPECT_EQ(s.Buffer()[256], 0);
}

// Seeking grows the buffer just as writing does when the target lies beyond the capacity, and it
// returns the new position. From the end, 256 + 10 = 266 doubles the capacity to 512, while 256 -
// 6 = 250 leaves it.
TEST(ByteStreamTest, SeekOrigins) {
  struct Case {
    int32_t start, offset, whence, position, capacity;
  };
  const Case cases[] = {
      {0, 0, ByteStream::SEEK_FROM_END, 256, 256},   // the end is the capacity
      {0, 10, ByteStream::SEEK_FROM_END, 266, 512},  // beyond it the buffer grows
      {5, 20, ByteStream::SEEK_BEGIN, 20, 256},
      {5, 20, ByteStream::SEEK_CURRENT, 25, 256},
      {5, -3, ByteStream::SEEK_CURRENT, 2, 256},
      {5, -6, ByteStream::SEEK_FROM_END, 250, 256},
      {5, 20, 7, 5, 256},  // an unknown origin leaves the position
      {0, 1000, ByteStream::SEEK_BEGIN, 1000, 1024},
  };
  for (const auto& c : cases) {
    ByteStream s;
    s.Seek(c.start, ByteStream::SEEK_BEGIN);
    EXPECT_EQ(s.Seek(c.offset, c.whence), c.position) << c.offset << " from " << c.whence;
    EXPECT_EQ(s.Capcity(), c.capacity) << c.offset << " from " << c.whence;
  }
  ByteStream s;
  s.Seek(1, ByteStream::SEEK_BEGIN);
  // The uint32_t argument selects the unsigned overload.
  EXPECT_EQ(s.Seek(uint32_t{300}, ByteStream::SEEK_CURRENT), 301) << "unsigned offset form";
}

TEST(ByteStreamTest, GrowthIsRefusedSilentlyAtTheLimit) {
  ByteStream s;
  // 8388608 is 256 doubled fifteen times, so growth arrives exactly at the position asked for.
  s.Seek(8388608, ByteStream::SEEK_BEGIN);
  EXPECT_EQ(s.Capcity(), 8388608) << "the largest capacity growth reaches";
  s.Expand(1);
  EXPECT_EQ(s.Capcity(), 8388608) << "the next doubling would reach MAX_SIZE";
  // The refused growth itself raises nothing; the error comes from storing at index 8388608, one
  // past the end.
  EXPECT_THROW(s.WriteByte(1), std::out_of_range);
  EXPECT_EQ(s.Position(), 8388609) << "the failed store still moved the position";

  ByteStream big;
  // Growth is all or nothing: when no permitted capacity is enough, the buffer keeps its 256 bytes
  // and is not enlarged part of the way.
  big.Expand(ByteStream::MAX_SIZE);
  EXPECT_EQ(big.Capcity(), 256) << "a request no doubling can satisfy";
  ByteStream empty;
  empty.Buffer(Bytes{});
  // Doubling zero gives zero, so this request has to end without growth and without looping
  // forever.
  empty.Expand(1);
  EXPECT_EQ(empty.Capcity(), 0) << "a zero capacity never grows";
}

TEST(ByteStreamTest, ReplacingTheBufferKeepsThePosition) {
  ByteStream s;
  s.Seek(40, ByteStream::SEEK_BEGIN);
  s.Buffer(Sequence(64));
  EXPECT_EQ(s.Position(), 40);
  EXPECT_EQ(s.Capcity(), 64);
  // The position stayed at 40, and in this sequence the byte there has the value 40.
  EXPECT_EQ(s.ReadByte(), 40);
  s.Seek(60, ByteStream::SEEK_BEGIN);
  // 60 + 10 = 70 exceeds the 64 bytes given, so the capacity becomes 128 and not a multiple of the
  // initial 256.
  s.Write(Sequence(10), 0, 10);
  EXPECT_EQ(s.Capcity(), 128) << "growth doubles the replaced buffer's length";
}

// The result is the smaller of the requested length and the bytes left before the capacity, not
// before the written length: from 246, a request for 40 gives 10. A length of zero or less is
// returned unchanged and does not move the position.
TEST(ByteStreamTest, ReadCopiesUpToTheCapacity) {
  struct Case {
    int32_t position, offset, length, result, positionAfter;
  };
  const Case cases[] = {
      {246, 0, 40, 10, 256},  // 10 bytes before the capacity
      {0, 5, 20, 20, 20},    {100, 0, 0, 0, 100}, {100, 0, -3, -3, 100}, {256, 0, 4, 0, 256},
  };
  for (const auto& c : cases) {
    ByteStream s;
    s.Buffer(Sequence(256));
    s.Seek(c.position, ByteStream::SEEK_BEGIN);
    // The filler value shows that bytes before the target offset are left untouched.
    Bytes into(64, 0xEE);
    EXPECT_EQ(s.Read(into, c.offset, c.length), c.result) << "at " << c.position << " length " << c.length;
    EXPECT_EQ(s.Position(), c.positionAfter);
    // Runs only for a positive result, so the cases with zero and -3 check nothing here.
    for (int32_t i = 0; i < c.result; ++i)
      EXPECT_EQ(into[static_cast<size_t>(c.offset + i)], static_cast<uint8_t>(c.position + i));
    if (c.offset > 0) {
      EXPECT_EQ(into[0], 0xEE);
    }
  }
  ByteStream s;
  Bytes into(8);
  EXPECT_EQ(s.Read(into, 0, uint32_t{8}), 8) << "unsigned length form";
}

TEST(ByteStreamTest, UncheckedAccessesThrowAfterMovingThePosition) {
  ByteStream s;
  s.Seek(256, ByteStream::SEEK_BEGIN);
  EXPECT_THROW(s.ReadByte(), std::out_of_range);
  EXPECT_EQ(s.Position(), 257);

  ByteStream negative;
  // A negative position is accepted by Seek and fails only on access: ReadByte moves from -2 to -1
  // and then throws.
  negative.Seek(-2, ByteStream::SEEK_BEGIN);
  EXPECT_THROW(negative.ReadByte(), std::out_of_range);
  EXPECT_EQ(negative.Position(), -1);

  ByteStream shortTarget;
  Bytes into(4);
  // Indexes 2 and 3 of the four-byte target are filled. The third byte is taken from the stream,
  // which moves the position to 3, before storing it at index 4 fails.
  EXPECT_THROW(shortTarget.Read(into, 2, 5), std::out_of_range);
  EXPECT_EQ(shortTarget.Position(), 3) << "two bytes copied, the third read with nowhere to go";
}

TEST(ByteStreamTest, WriteStoresTheRangeAndRefusesMissingSourceBytes) {
  ByteStream s;
  s.Write(Sequence(10, 100), 3, 4);
  EXPECT_EQ(s.Position(), 4);
  EXPECT_EQ(Bytes(s.Buffer().begin(), s.Buffer().begin() + 4), (Bytes{103, 104, 105, 106}));
  // Offset 8 of a sequence starting at 1 holds 9 and 10, which land at stream positions 4 and 5.
  s.Write(Sequence(10, 1), 8, uint32_t{2});
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Buffer()[5], 10);

  ByteStream shortSource;
  // Source indexes 2, 3 and 4 exist and index 5 does not. The source is read before the position
  // moves, so the position stays at 3, unlike after a failed WriteByte.
  EXPECT_THROW(shortSource.Write(Sequence(5), 2, 6), std::out_of_range);
  EXPECT_EQ(shortSource.Position(), 3) << "the three bytes that exist were stored";
  EXPECT_EQ(shortSource.Buffer()[2], 4);
}

TEST(ByteStreamTest, WriteFromItsOwnBufferCompacts) {
  ByteStream s;
  s.Buffer(Sequence(256));
  s.Seek(0, ByteStream::SEEK_BEGIN);
  // Source and destination are the same vector. Copying forward works because the destination,
  // from 0, stays behind the source, from 200, so no byte is overwritten before it is read.
  s.Write(s.Buffer(), 200, 56);
  EXPECT_EQ(s.Position(), 56);
  for (int i = 0; i < 56; ++i) EXPECT_EQ(s.Buffer()[static_cast<size_t>(i)], 200 + i);

  ByteStream grows;
  grows.Buffer(Sequence(256));
  grows.Seek(250, ByteStream::SEEK_BEGIN);
  // 250 + 100 = 350 forces growth while the source is the stream's own buffer, so the write has to
  // read the right bytes even after the storage has been replaced.
  grows.Write(grows.Buffer(), 0, 100);
  EXPECT_EQ(grows.Capcity(), 512);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(grows.Buffer()[static_cast<size_t>(250 + i)], i);
}

// Neither seeking nor reading changes the length, and writing before its end does not lower it.
// Giving a buffer sets it to that buffer's size, even when that is smaller than before.
TEST(ByteStreamTest, TheLengthIsTheFurthestByteWritten) {
  struct Case {
    const char* what;
    std::function<void(ByteStream&)> run;
    int32_t length;
  };
  const Case cases[] = {
      {"nothing written", [](ByteStream&) {}, 0},
      {"seeking alone", [](ByteStream& s) { s.Seek(100, ByteStream::SEEK_BEGIN); }, 0},
      {"a write, then a rewind",
       [](ByteStream& s) {
         s.Write(Sequence(300), 0, 300);
         s.Seek(0, ByteStream::SEEK_BEGIN);
       },
       300},
      {"an overwrite of the start",
       [](ByteStream& s) {
         s.Write(Sequence(10), 0, 10);
         s.Seek(0, ByteStream::SEEK_BEGIN);
         // This write ends at 1, below the 10 bytes already written, so the length stays 10.
         s.WriteByte(7);
       },
       10},
      {"a byte beyond a gap",
       [](ByteStream& s) {
         s.Seek(40, ByteStream::SEEK_BEGIN);
         // Writing at offset 40 makes the length 41: the skipped bytes count, and the seek back to
         // 2 takes nothing away.
         s.WriteByte(1);
         s.Seek(2, ByteStream::SEEK_BEGIN);
       },
       41},
      {"a buffer given", [](ByteStream& s) { s.Buffer(Sequence(5)); }, 5},
      {"a smaller buffer given after a longer write",
       [](ByteStream& s) {
         s.Write(Sequence(200), 0, 200);
         s.Buffer(Sequence(3));
       },
       3},
      {"reads", [](ByteStream& s) { s.ReadByte(); }, 0},
  };
  for (const auto& c : cases) {
    ByteStream s;
    c.run(s);
    EXPECT_EQ(s.Length(), c.length) << c.what;
  }
}

}  // namespace
