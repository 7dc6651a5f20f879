// Net::GameClient: the game socket's settings and events.

#include "net/GameClient.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include <fmt/format.h>

#include "common/Log.h"
#include "net/NetManager.h"

namespace Net {

// Ties one framed game socket to the network manager: the handlers registered here turn its events
// into manager calls. SendRequest queues a pending-work token for each request sent while
// connected, each message that comes back retires the oldest token, and a close clears the rest.
// Sending and the socket's events may run on different threads, so answersMutex guards that queue.
GameClient::GameClient(NetManager& netManager)
    : tcpClientSocket(std::nullopt, kHeaderLength, true, kPassMSec, kSendPerPass), _netManager(netManager) {
  tcpClientSocket.Register(
      [this](TcpClientSocket* s) { _OnConnect(s); }, [this](TcpClientSocket* s) { _OnClose(s); },
      [this](TcpClientSocket* s, Payload data, int32_t size) { _OnMessage(s, std::move(data), size); },
      [this](const std::string& msg) { _Log(msg); });
  tcpClientSocket.SetReceivedNotify([this] { _netManager.WakeDispatch(); });
}

void GameClient::Connect(const std::string& host, int32_t port, std::stop_token stop) {
  tcpClientSocket.Connect(host, port, std::move(stop));
}

void GameClient::SendRequest(std::span<const uint8_t> request) {
  const int64_t limit = tcpClientSocket.MaxPayload();
  if (static_cast<int64_t>(request.size()) > limit) {
    // The socket logs the dropped frame (when connected) as for any sender; the caller must
    // know too, or the request is lost without a trace.
    tcpClientSocket.Send(request, static_cast<int32_t>(std::min<size_t>(request.size(), INT32_MAX)));
    throw std::length_error(
        fmt::format("SendRequest: a request of {0} bytes does not fit a frame (at most {1} bytes)",
                    request.size(), limit));
  }
  if (!tcpClientSocket.Connected()) {
    tcpClientSocket.Send(request, static_cast<int32_t>(request.size()));
    return;
  }
  {
    // Queued before the send, because the answer may come on another thread at once; popping an
    // empty queue would leave this token waiting for an answer already handled.
    std::lock_guard lock(answersMutex);
    awaitedAnswers.push_back(engine::PendingWork::Start());
  }
  tcpClientSocket.Send(request, static_cast<int32_t>(request.size()));
}

void GameClient::Dispose() {
  tcpClientSocket.Close();
}

void GameClient::_OnConnect(TcpClientSocket* tcpSocket) {
  GM::Log::d("_OnConnect");
  // A failed attempt reports nothing; only giving up does, through _OnClose.
  if (tcpSocket) _netManager.ProcessGameStatus(true);
}

void GameClient::_OnClose(TcpClientSocket*) {
  GM::Log::d("_OnClose");
  _netManager.ProcessGameStatus(false);
  std::lock_guard lock(answersMutex);
  awaitedAnswers.clear();
}

void GameClient::_OnMessage(TcpClientSocket*, Payload data, int32_t) {
  _netManager.ProcessGameMsg(std::move(data));
  std::lock_guard lock(answersMutex);
  // Answers are matched by order alone: with three requests waiting, one message leaves two. A
  // message that comes when none waits removes nothing. The hand-over above comes first, so the
  // request stays pending until its answer is posted.
  if (!awaitedAnswers.empty()) awaitedAnswers.pop_front();
}

void GameClient::_Log(const std::string& msg) {
  GM::Log::d("Log:" + msg);
}

}  // namespace Net
