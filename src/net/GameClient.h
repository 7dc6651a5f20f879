#pragma once
// Net::GameClient: the network manager's game connection. Its socket has no name (it names
// itself host:port), a 2-byte big-endian length header, 50 ms worker passes and 5 frames per
// send pass; its events become manager calls. The game server answers every request: a request is
// pending work until an answer has been handed over, or the connection has closed.

#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>

#include "engine/PendingWork.h"
#include "net/Payload.h"
#include "net/TcpClientSocket.h"

namespace Net {

class NetManager;

class GameClient {
 public:
  static constexpr int32_t kHeaderLength = 2;
  static constexpr int32_t kPassMSec = 50;
  static constexpr int32_t kSendPerPass = 5;

  explicit GameClient(NetManager& netManager);

  // Blocks like TcpClientSocket::Connect.
  void Connect(const std::string& host, int32_t port, std::stop_token stop = {});
  // Frames exactly these bytes; throws std::length_error naming the size and the limit when
  // they do not fit one frame.
  void SendRequest(std::span<const uint8_t> request);
  // Closes the connection (reporting the close when it was connected).
  void Dispose();

 private:
  // Before the socket, whose workers may still report while it goes.
  std::mutex answersMutex;
  std::deque<engine::PendingWork::Token> awaitedAnswers;  // guarded by answersMutex

 public:
  TcpClientSocket tcpClientSocket;

 private:
  void _OnConnect(TcpClientSocket* tcpSocket);
  void _OnClose(TcpClientSocket* tcpSocket);
  void _OnMessage(TcpClientSocket* tcpSocket, Payload data, int32_t size);
  void _Log(const std::string& msg);

  NetManager& _netManager;
};

}  // namespace Net
