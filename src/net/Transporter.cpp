// Net::Transporter: reading lines, queueing writes.

#include "net/Transporter.h"

#include <exception>

#include <asio/bind_executor.hpp>
#include <asio/buffer.hpp>
#include <asio/write.hpp>

#include "common/Log.h"
#include "net/Protocol.h"

namespace Net {

// Cuts what the connection receives into lines for the protocol and writes queued buffers one at a
// time. Start begins the first read, and each read completion passes its bytes through Process
// before it begins the next. There are no locks: completions are bound to the strand, and Send and
// Close must run on it too. Both directions share _transportState, and once it is Closed late
// completions return at once.
Transporter::Transporter(std::shared_ptr<asio::ip::tcp::socket> socket, Protocol& protocol, Strand strand,
                         std::weak_ptr<void> owner)
    : _socket(std::move(socket)), _protocol(protocol), strand(std::move(strand)), owner(std::move(owner)) {}

void Transporter::Start() {
  BeginRead();
}

void Transporter::Close() {
  _transportState = TransportState::Closed;
}

void Transporter::BeginRead() {
  // The handler uses a plain this pointer; keep holds the owner until the read completes.
  _socket->async_read_some(
      asio::buffer(_stateObject.buffer.data(), StateObject::BufferSize),
      asio::bind_executor(strand, [this, keep = owner.lock()](std::error_code error, size_t count) {
        OnRead(error, count);
      }));
}

void Transporter::OnRead(std::error_code error, size_t count) {
  if (_transportState == TransportState::Closed) return;
  if (!error && count > 0) {
    if (_transportState == TransportState::ReadBody) {
      try {
        Process(_stateObject.buffer.data(), static_cast<int32_t>(count));
      } catch (const std::exception& e) {
        // A fault in handling a line must not take the I/O thread down; the handshake ends.
        GM::Log::e(std::string("login handshake stopped: ") + e.what());
        Lost();
        return;
      }
    }
    if (_transportState != TransportState::Closed && _socket->is_open()) BeginRead();
    return;
  }
  if (onDisconnect) onDisconnect();
}

void Transporter::Process(const uint8_t* bytes, int32_t count) {
  const bool kept = CutLines(_buffObject, bytes, count, [this](const std::vector<uint8_t>& line) {
    _protocol.ProcessMessage(line);
    return _transportState != TransportState::Closed;
  });
  // False means only that the bytes did not fit; a handler that stops early makes CutLines return
  // true.
  if (!kept) Lost();
}

bool Transporter::CutLines(StateObject& lines, const uint8_t* bytes, int32_t count,
                           const LineHandler& onLine) {
  if (!lines.WriteBytes(bytes, 0, count)) return false;
  for (int32_t end = lines.CheckLineFeed(LineFeed); end >= 0; end = lines.CheckLineFeed(LineFeed)) {
    std::vector<uint8_t> line(lines.buffer.begin(), lines.buffer.begin() + end);
    // Copied out before the buffer is rewritten. With "ab", a line feed and "cd" stored, end is 2
    // and rest is "cd", which goes back to the start. When onLine returns false, rest is dropped.
    std::vector<uint8_t> rest(lines.buffer.begin() + end + 1, lines.buffer.begin() + lines.offset);
    lines.offset = 0;
    if (!onLine(line)) return true;
    lines.WriteBytes(rest.data(), 0, static_cast<int32_t>(rest.size()));
  }
  return true;
}

// The line accumulator is full without a line feed, or a line could not be handled: the
// connection is given up.
void Transporter::Lost() {
  _transportState = TransportState::Closed;
  std::error_code ignored;
  _socket->shutdown(asio::socket_base::shutdown_both, ignored);
  if (onDisconnect) onDisconnect();
}

void Transporter::Send(std::vector<uint8_t> buffer) {
  if (_transportState == TransportState::Closed) return;
  writes.push_back(std::move(buffer));
  // One entry means no write was in flight; otherwise the running write's completion starts this
  // one.
  if (writes.size() == 1) BeginWrite();
}

void Transporter::BeginWrite() {
  // asio reads from the front buffer until the write completes, so it is popped only then;
  // push_back on a deque does not move it.
  asio::async_write(*_socket, asio::buffer(writes.front()),
                    asio::bind_executor(strand, [this, keep = owner.lock()](std::error_code, size_t) {
                      if (_transportState == TransportState::Closed) return;
                      writes.pop_front();
                      if (!writes.empty()) BeginWrite();
                    }));
}

}  // namespace Net
