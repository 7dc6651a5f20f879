// Net::FrameCutter: header coding in both byte orders and the cutting of buffered bytes.

#include "net/FrameCutter.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "LoopbackPeer.h"

namespace {

using Net::ByteStream;
using Net::FrameCutter;
using nettest::Bytes;

// Checks FrameCutter from both ends: encoding and decoding one length header, then cutting a
// ByteStream of buffered bytes into frames. CutBytes loads bytes into a fresh reader, runs Cut
// once, and copies payloads, log lines and leftover bytes into a plain result for the table tests
// to compare. The long batch test calls Cut directly, without a log. In all of them complete
// frames come out in order, while an unfinished frame has to remain at the start of the reader's
// buffer, where later bytes can complete it.
TEST(FrameCutterTest, HeaderCoding) {
  struct Case {
    int32_t header_len;
    bool big_endian;
    int32_t size;
    Bytes header;
  };
  const Case cases[] = {
      {2, true, 300, {0x01, 0x2C}},
      {2, false, 300, {0x2C, 0x01}},
      {1, true, 200, {0xC8}},
      {3, true, 0x010203, {0x01, 0x02, 0x03}},
      {3, false, 0x010203, {0x03, 0x02, 0x01}},
      {4, true, 0x01020304, {0x01, 0x02, 0x03, 0x04}},
      {4, false, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
      {2, true, 0, {0x00, 0x00}},
  };
  for (const auto& c : cases) {
    const FrameCutter cutter(c.header_len, c.big_endian);
    // The caller sizes the header: encode_message_size fills a buffer that already has header_len
    // bytes.
    Bytes header(static_cast<size_t>(c.header_len));
    cutter.encode_message_size(c.size, header);
    EXPECT_EQ(header, c.header) << c.size;
    // The 0xEE byte in front shows that decoding starts at the given offset. For 300 in big-endian
    // form the buffer is EE 01 2C, and reading at 1 gives 0x012C = 300.
    Bytes buffer{0xEE};
    buffer.insert(buffer.end(), header.begin(), header.end());
    EXPECT_EQ(cutter.decode_message_size(buffer, 1), c.size);
  }
  // Four header bytes fill a signed 32-bit value, so a set top bit decodes as a negative length.
  // Cut has to report such a length, as the last test here checks.
  EXPECT_LT(FrameCutter(4, true).decode_message_size(Bytes{0x80, 0, 0, 0}, 0), 0);
  EXPECT_EQ(FrameCutter(2, true).MaxPayload(), 65535);
  EXPECT_EQ(FrameCutter(1, true).MaxPayload(), 255);
  EXPECT_THROW(FrameCutter(0, true), std::invalid_argument);
  EXPECT_THROW(FrameCutter(5, true), std::invalid_argument);
}

struct Cut {
  std::vector<Bytes> payloads;
  std::vector<std::string> log;
  int32_t positionAfter;
  Bytes leftAtStart;
  std::optional<int64_t> unreceivable;
};

// The payloads are copied out with ToVector because the reader and the frames end with this
// function. After Cut, Position() is the number of bytes kept, so the leftover is the buffer from
// its start up to that position.
Cut CutBytes(const FrameCutter& cutter, const Bytes& bytes) {
  ByteStream reader;
  reader.Write(bytes, 0, static_cast<int32_t>(bytes.size()));
  Cut result;
  const FrameCutter::Log log = [&](const std::string& line) { result.log.push_back(line); };
  FrameCutter::Frames frames;
  result.unreceivable = cutter.Cut(reader, frames, &log);
  for (size_t i = 0; i < frames.Count(); ++i) result.payloads.push_back(frames.At(i).ToVector());
  result.positionAfter = reader.Position();
  result.leftAtStart.assign(reader.Buffer().begin(), reader.Buffer().begin() + reader.Position());
  return result;
}

TEST(FrameCutterTest, CutsCompleteFramesAndKeepsTheRestAtTheStart) {
  using nettest::Concat;
  using nettest::Frame;
  const FrameCutter cutter(2, true);
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<Bytes> payloads;
    std::vector<std::string> log;
    Bytes left;
  };
  // A recvQueue line holds the bytes left after the frame, the frame's end offset, the bytes
  // buffered at the start and the payload length. For 00 03 a b c 00 00 the first frame gives
  // 2|5|7|3. A break line holds the bytes left, header included, and the announced payload length.
  // With less than a whole header nothing is logged.
  const Case cases[] = {
      {"two frames in one read",
       Concat({Frame({'a', 'b', 'c'}), Frame({})}),
       {{'a', 'b', 'c'}, {}},
       {"=====recvQueue?????2|5|7|3", "=====recvQueue?????0|7|7|0"},
       {}},
      {"an incomplete payload",
       Concat({Frame({1, 2, 3, 4}), Bytes{0x00, 0x05, 9, 9}}),
       {{1, 2, 3, 4}},
       {"=====recvQueue?????4|6|10|4", "=====??break 4|5"},
       {0x00, 0x05, 9, 9}},
      {"only the payload's start", Bytes{0x00, 0x03, 7}, {}, {"=====??break 3|3"}, {0x00, 0x03, 7}},
      {"less than a header", Bytes{0x00}, {}, {}, {0x00}},
      {"a frame and half a header",
       Concat({Frame({5}), Bytes{0x01}}),
       {{5}},
       {"=====recvQueue?????1|3|4|1"},
       {0x01}},
      {"nothing", Bytes{}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const Cut cut = CutBytes(cutter, c.bytes);
    EXPECT_EQ(cut.payloads, c.payloads) << c.what;
    EXPECT_EQ(cut.log, c.log) << c.what;
    EXPECT_EQ(cut.leftAtStart, c.left) << c.what;
    EXPECT_FALSE(cut.unreceivable) << c.what;
  }
}

// Many frames of varied sizes (far more than one read's worth) and a partial one, under every
// header length and byte order: each payload comes back whole and the partial frame stays.
TEST(FrameCutterTest, CutsLongBatchesInEveryHeaderForm) {
  for (int32_t headerLength = 1; headerLength <= 4; ++headerLength) {
    for (bool bigEndian : {true, false}) {
      SCOPED_TRACE(std::to_string(headerLength) + (bigEndian ? " big" : " little"));
      const FrameCutter cutter(headerLength, bigEndian);
      Bytes bytes;
      std::vector<Bytes> payloads;
      auto append = [&](const Bytes& payload) {
        Bytes header(static_cast<size_t>(headerLength));
        cutter.encode_message_size(static_cast<int32_t>(payload.size()), header);
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), payload.begin(), payload.end());
      };
      for (int i = 0; i < 600; ++i) {
        // Lengths run from 0 to 250, so they fit even a 1-byte header. The fill value repeats
        // after 256 payloads; the first byte, i >> 8, tells those apart.
        Bytes payload(static_cast<size_t>(i * 37 % 251), static_cast<uint8_t>(i));
        if (!payload.empty()) payload.front() = static_cast<uint8_t>(i >> 8);
        payloads.push_back(payload);
        append(payload);
      }
      const size_t complete = bytes.size();
      append(Bytes(200, 0xEE));
      // Dropping 100 of the last frame's 200 payload bytes leaves its header and half its payload,
      // which must stay behind.
      bytes.resize(bytes.size() - 100);
      const Bytes left(bytes.begin() + static_cast<std::ptrdiff_t>(complete), bytes.end());

      ByteStream reader;
      reader.Write(bytes, 0, static_cast<int32_t>(bytes.size()));
      FrameCutter::Frames frames;
      EXPECT_FALSE(cutter.Cut(reader, frames, nullptr));
      ASSERT_EQ(frames.Count(), payloads.size());
      for (size_t i = 0; i < payloads.size(); ++i) ASSERT_EQ(frames.At(i).ToVector(), payloads[i]) << i;
      // The shared block spans the cut frames with their headers, not just the payloads.
      EXPECT_EQ(frames.block->size(), complete);
      EXPECT_EQ(Bytes(reader.Buffer().begin(), reader.Buffer().begin() + reader.Position()), left);
    }
  }
}

TEST(FrameCutterTest, ReportsLengthsThatCanNeverBeReceived) {
  const FrameCutter cutter(4, true);
  struct Case {
    Bytes header;
    int64_t length;
  };
  const Case cases[] = {
      {{0x80, 0x00, 0x00, 0x00}, INT32_MIN},
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x80, 0x00, 0x00}, 0x800000},  // with its header one past the largest buffer
  };
  for (const auto& c : cases) {
    const Bytes bytes = nettest::Concat({{0, 0, 0, 1, 42}, c.header});  // a good frame first: it is still cut
    const Cut cut = CutBytes(cutter, bytes);
    ASSERT_TRUE(cut.unreceivable) << c.length;
    EXPECT_EQ(*cut.unreceivable, c.length);
    EXPECT_EQ(cut.payloads, std::vector<Bytes>{{42}});
  }
  // 0x7FFFFC plus the 4 header bytes is exactly 0x800000 (8388608) bytes. Only the header is
  // present, so Cut waits for the rest and reports nothing.
  EXPECT_FALSE(CutBytes(cutter, {0x00, 0x7F, 0xFF, 0xFC}).unreceivable)
      << "the largest frame that fits waits";
}

}  // namespace
