#pragma once
// Net::Transporter: the login connection's reads and writes. One read of up to 1024 bytes is
// outstanding at a time; its bytes are cut at line feeds (byte 10, not included in the line;
// nothing else is stripped) and each line goes to the protocol before the next read begins.
// Writes go out whole, one after another, in the order given. Everything here runs on the
// login client's strand.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>

#include "net/LoginAuth.h"
#include "net/StateObject.h"

namespace Net {

class Protocol;

class Transporter {
 public:
  using Strand = asio::strand<asio::io_context::executor_type>;
  static constexpr uint8_t LineFeed = 10;

  // `owner` is kept alive by every operation in flight.
  Transporter(std::shared_ptr<asio::ip::tcp::socket> socket, Protocol& protocol, Strand strand,
              std::weak_ptr<void> owner);

  // Appends `count` bytes to the line accumulator `lines` and hands each complete line (without
  // its line feed) to `onLine`, in order, until it returns false. False, with nothing appended,
  // when the bytes would overflow the accumulator.
  using LineHandler = std::function<bool(const std::vector<uint8_t>& line)>;
  static bool CutLines(StateObject& lines, const uint8_t* bytes, int32_t count, const LineHandler& onLine);

  void Start();
  void Send(std::vector<uint8_t> buffer);
  // From now on writes, write completions and read completions do nothing.
  void Close();

  std::function<void()> onDisconnect;

 private:
  void BeginRead();
  void OnRead(std::error_code error, size_t count);
  void Process(const uint8_t* bytes, int32_t count);
  void BeginWrite();
  void Lost();

  const std::shared_ptr<asio::ip::tcp::socket> _socket;
  Protocol& _protocol;
  StateObject _stateObject;
  TransportState _transportState = TransportState::ReadBody;
  StateObject _buffObject;
  Strand strand;
  std::weak_ptr<void> owner;
  std::deque<std::vector<uint8_t>> writes;
};

}  // namespace Net
