// Feeds arbitrary bytes to the frame cutter as a game server's stream would. The first byte
// picks the header (1 to 4 bytes, either byte order) and the read size; the rest arrives in
// reads of that size. Every frame cut, re-encoded, followed by the bytes still buffered, must
// give back exactly the bytes received, up to a frame that can never be received.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/ByteStream.h"
#include "net/FrameCutter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t headerLength = (data[0] & 3) + 1;
  const bool bigEndian = (data[0] & 4) != 0;
  const size_t readSize = static_cast<size_t>(data[0] >> 3) * 64 + 1;
  ++data;
  --size;

  const Net::FrameCutter cutter(headerLength, bigEndian);
  Net::ByteStream reader;
  Net::FrameCutter::Frames frames;
  std::vector<uint8_t> rebuilt;
  size_t fed = 0;
  bool stopped = false;
  while (fed < size && !stopped) {
    const int32_t count = static_cast<int32_t>(std::min(readSize, size - fed));
    reader.Expand(count);
    if (reader.Capcity() - reader.Position() < count) break;
    std::memcpy(reader.Buffer().data() + reader.Position(), data + fed, static_cast<size_t>(count));
    reader.Seek(reader.Position() + count, Net::ByteStream::SEEK_BEGIN);
    fed += static_cast<size_t>(count);

    stopped = cutter.Cut(reader, frames, nullptr).has_value();
    for (size_t i = 0; i < frames.Count(); ++i) {
      const Net::Payload payload = frames.At(i);
      std::vector<uint8_t> header(static_cast<size_t>(headerLength));
      cutter.encode_message_size(static_cast<int32_t>(payload.Size()), header);
      rebuilt.insert(rebuilt.end(), header.begin(), header.end());
      rebuilt.insert(rebuilt.end(), payload.Data(), payload.Data() + payload.Size());
    }
  }
  rebuilt.insert(rebuilt.end(), reader.Buffer().begin(), reader.Buffer().begin() + reader.Position());
  if (rebuilt != std::vector<uint8_t>(data, data + fed)) std::abort();
  return 0;
}
