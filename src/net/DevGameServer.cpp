// Net::DevGameServer: one echoing session per connection.

#include "net/DevGameServer.h"

#include <array>
#include <memory>
#include <vector>

#include <fmt/format.h>
#include <asio/buffer.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "net/LoopbackListener.h"

namespace Net {

namespace {

// Accepted sockets each become a session that loops header, payload, echo until a read or write
// fails. The listener's callback must create it through make_shared before calling Start, because
// every pending operation holds a shared_from_this reference. When a handler returns without
// starting another operation, the last reference goes and the socket closes with it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(asio::ip::tcp::socket socket, int number, const DevGameServer::LogLine& log)
      : socket_(std::move(socket)), number_(number), log_(log) {}

  void Start() {
    std::error_code ignored;
    // The error_code overload cannot throw, so a peer that has already left is merely logged with
    // an empty endpoint.
    const auto peer = socket_.remote_endpoint(ignored);
    Log(fmt::format("connected from {0}:{1}", peer.address().to_string(), peer.port()));
    ReadHeader();
  }

 private:
  void Log(const std::string& line) {
    if (log_) log_(fmt::format("[game #{0}] {1}", number_, line));
  }

  void Closed(std::error_code error) {
    Log(error == asio::error::eof ? "closed by the client" : "connection lost: " + error.message());
  }

  void ReadHeader() {
    frame_.resize(2);
    asio::async_read(socket_, asio::buffer(frame_),
                     [self = shared_from_this()](std::error_code error, size_t) {
                       if (error) return self->Closed(error);
                       // Big-endian: header bytes 0x01 0x02 give 1 << 8 | 2 = 258, and two bytes
                       // cap a payload at 65535.
                       self->ReadPayload(static_cast<size_t>(self->frame_[0]) << 8 | self->frame_[1]);
                     });
  }

  void ReadPayload(size_t length) {
    // Resizing keeps the two header bytes in front, so Echo can send the whole frame from one
    // buffer. A length of 0 echoes just the header.
    frame_.resize(2 + length);
    asio::async_read(socket_, asio::buffer(frame_.data() + 2, length),
                     [self = shared_from_this(), length](std::error_code error, size_t) {
                       if (error) return self->Closed(error);
                       self->Log(fmt::format("frame of {0} bytes echoed", length));
                       self->Echo();
                     });
  }

  void Echo() {
    asio::async_write(socket_, asio::buffer(frame_),
                      [self = shared_from_this()](std::error_code error, size_t) {
                        if (error) return self->Closed(error);
                        // The next read starts only after the write completes, since both use
                        // frame_.
                        self->ReadHeader();
                      });
  }

  asio::ip::tcp::socket socket_;
  int number_;
  const DevGameServer::LogLine& log_;
  std::vector<uint8_t> frame_;
};

}  // namespace

struct DevGameServer::Impl {
  Impl(Settings settings, LogLine log)
      : log(std::move(log)),
        listener(settings.host, settings.port, [this](asio::ip::tcp::socket socket, int number) {
          std::make_shared<Session>(std::move(socket), number, this->log)->Start();
        }) {}

  // Declared before listener, whose callback refers to it, so it is built first and destroyed
  // last.
  LogLine log;
  LoopbackListener listener;
};

DevGameServer::DevGameServer(Settings settings, LogLine log)
    : impl(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

DevGameServer::~DevGameServer() = default;

uint16_t DevGameServer::Port() const {
  return impl->listener.Port();
}

std::string DevGameServer::Address() const {
  return impl->listener.Address();
}

void DevGameServer::Stop() {
  impl->listener.Stop();
}

}  // namespace Net
