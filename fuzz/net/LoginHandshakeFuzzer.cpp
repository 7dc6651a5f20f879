// Feeds arbitrary bytes to the login client as a login server's side of the connection would:
// cut into reads by the first byte, through the line reader, each line to the handshake. The
// handshake reports at most one result, and reports 200 only after the whole exchange (the
// key step done, so that the client has sent its key, proof and token).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "net/EventManager.h"
#include "net/LoginClient.h"
#include "net/StateObject.h"
#include "net/Transporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Reads of 1 to 256 bytes, as a server's writes may arrive.
  const size_t readSize = size_t{data[0]} + 1;
  ++data;
  --size;

  static const auto client = std::make_shared<Net::LoginClient>(nullptr);
  int results = 0;
  Net::LoginAuthState before = Net::LoginAuthState::Nil;
  Net::EventManager handshake(
      {},
      [&](int32_t code, const Net::LoginAuthResp&) {
        ++results;
        if (code == 200 && before != Net::LoginAuthState::LoginResult) std::abort();
      },
      *client);

  Net::StateObject lines;
  for (size_t at = 0; at < size; at += readSize) {
    const auto count = static_cast<int32_t>(std::min(readSize, size - at));
    const bool kept =
        Net::Transporter::CutLines(lines, data + at, count, [&](const std::vector<uint8_t>& line) {
          for (uint8_t b : line)
            if (b == '\n') std::abort();
          before = handshake.State();
          handshake.InvokeCallBack(line);
          return true;
        });
    if (!kept) break;
    if (lines.offset < 0 || lines.offset > Net::StateObject::kLimit) std::abort();
  }
  if (results > 1) std::abort();
  return 0;
}
