// Net::NetManager: connection threads, the dispatch thread and the hand-over to the main
// thread.

#include "net/NetManager.h"

#include <stdexcept>

#include "engine/Dispatcher.h"
#include "engine/PendingWork.h"
#include "engine/Trace.h"

namespace Net {

// Runs login and game connections on background threads and posts their events to the dispatcher.
// Each connect call stores its callbacks and starts a thread that makes a client and blocks in its
// Connect. Once the game is connected, the dispatch thread sleeps until the socket announces
// frames, then pumps them in limited passes. netMutex guards the connection state, the wake flag
// and the game clients; loginMutex guards the login clients. Dispose stops the dispatch thread
// first, then the attempts and their clients.
NetManager::NetManager(StateCallback onEvent) : callbacks(std::make_shared<Callbacks>()) {
  callbacks->OnNetWorkStateChangedEvent = std::move(onEvent);
  netThread = std::jthread([this](std::stop_token stop) { NetFunc(stop); });
}

// Posted lambdas share this callback record, so emptying its contents also silences those already
// queued; dropping only the manager's pointer would not.
NetManager::~NetManager() {
  // Nothing reaches the scripts from a manager that is going away, not even its own closing.
  *callbacks = {};
  Dispose();
}

// The lambda holds the record rather than the manager, so it may run after the manager is gone.
// The callback is looked up at delivery, not at posting.
void NetManager::NetWorkStateChanged(NetWorkState state) {
  engine::Dispatcher::Post([callbacks = callbacks, state] {
    if (callbacks->OnNetWorkStateChangedEvent) callbacks->OnNetWorkStateChangedEvent(state);
  });
}

void NetManager::ProcessLoginResp(int32_t code, LoginAuthResp resp) {
  engine::Dispatcher::Post([callbacks = callbacks, code, resp = std::move(resp)] {
    if (callbacks->loginStatusCallback) callbacks->loginStatusCallback(code, resp);
  });
}

void NetManager::ProcessGameStatus(bool isConnect) {
  engine::Dispatcher::Post([callbacks = callbacks, isConnect] {
    if (callbacks->gameStatusCallback) callbacks->gameStatusCallback(isConnect);
  });
  // Changed only after the status is posted: ConnectedGame lets the dispatch thread pump frames,
  // and their messages should queue behind the connected report.
  SetConnectState(isConnect ? ConnectState::ConnectedGame : ConnectState::Disconnect);
}

void NetManager::ProcessGameMsg(Payload data) {
  engine::Dispatcher::Post([callbacks = callbacks, data = std::move(data)] {
    if (callbacks->gameMsgCallback) callbacks->gameMsgCallback(data);
  });
}

void NetManager::SetConnectState(ConnectState state) {
  {
    std::lock_guard lock(netMutex);
    connectState = state;
  }
  netChanged.notify_all();
}

// A flag, not a count: several wakes before a pass merge into one, and NetFunc raises it again
// when messages remain.
void NetManager::WakeDispatch() {
  {
    std::lock_guard lock(netMutex);
    framesWaiting = true;
  }
  netChanged.notify_all();
}

// The returned copy keeps the client alive for the caller even if another thread replaces or
// disposes it meanwhile.
std::shared_ptr<GameClient> NetManager::CurrentGameClient() const {
  std::lock_guard lock(netMutex);
  return gameClient;
}

void NetManager::NetFunc(std::stop_token stop) {
  engine::Trace::NameThread("net dispatch");
  std::unique_lock lock(netMutex);
  for (;;) {
    // Pumps while connected and frames are waiting, else sleeps until that changes.
    netChanged.wait(lock, stop, [&] {
      return connectState == ConnectState::Quit ||
             (connectState == ConnectState::ConnectedGame && framesWaiting);
    });
    if (stop.stop_requested() || connectState == ConnectState::Quit) return;
    // Cleared before the pass, so a frame arriving during it raises the flag again; clearing it
    // afterwards would lose that wake.
    framesWaiting = false;
    const std::shared_ptr<GameClient> client = gameClient;
    // Released for the pass because WakeDispatch below and the status events lock netMutex
    // themselves.
    lock.unlock();
    if (client) {
      engine::TraceSpan span("net dispatch");
      client->tcpClientSocket.Dispatch(kMessagesPerPass);
      if (client->tcpClientSocket.PendingMessages() > 0) WakeDispatch();
    }
    lock.lock();
  }
}

bool NetManager::IsNetConnected() const {
  const auto client = CurrentGameClient();
  return client && client->tcpClientSocket.Connected();
}

void NetManager::ConnectLoginServer(std::string url, int32_t port, LoginAuthReq aReq,
                                    LoginStatusCallback onLoginStatus) {
  loginUrl = std::move(url);
  loginPort = port;
  loginaReq = std::move(aReq);
  callbacks->loginStatusCallback = std::move(onLoginStatus);
  // The thread gets its own copies, so a later call that overwrites the members cannot change this
  // attempt. The token is taken here on the calling thread, before the new thread runs.
  connectLoginThreads.emplace_back([this, url = loginUrl, port, req = loginaReq,
                                    pending = engine::PendingWork::StartInTurn()](std::stop_token stop) {
    LoginAttempt(url, port, req, stop, pending);
  });
}

// Runs on the caller's thread with the values last stored by ConnectLoginServer, and blocks it for
// the connect wait.
void NetManager::ConnectLoginServerFunc(std::stop_token stop) {
  LoginAttempt(loginUrl, loginPort, loginaReq, stop, engine::PendingWork::Start());
}

void NetManager::LoginAttempt(const std::string& url, int32_t port, const LoginAuthReq& req,
                              std::stop_token stop, engine::PendingWork::Token pending) {
  // The login is pending work until its result, or a state that ends it, has been posted.
  if (!pending.AwaitTurn(stop)) return;
  auto client = std::make_shared<LoginClient>([this, pending](NetWorkState state) mutable {
    NetWorkStateChanged(state);
    if (state != NetWorkState::Connecting && state != NetWorkState::Connected) pending.Release();
  });
  {
    std::lock_guard lock(loginMutex);
    // Kept after this attempt returns: the handshake goes on without this thread, and
    // DisposeLoginConnect needs the client to close it.
    loginClients.push_back(client);
  }
  client->Connect(
      url, port, req,
      [this, pending](int32_t code, LoginAuthResp resp) {
        ProcessLoginResp(code, std::move(resp));
        pending.Release();
      },
      stop);
  // A stopped attempt reports nothing more.
  if (stop.stop_requested()) pending.Release();
}

void NetManager::DisposeLoginConnect() {
  for (auto& thread : connectLoginThreads) thread.request_stop();
  // Clearing joins the threads. That comes before the list is taken, so no attempt can add a
  // client afterwards, and without loginMutex, which an attempt may need to finish.
  connectLoginThreads.clear();
  std::vector<std::shared_ptr<LoginClient>> clients;
  {
    std::lock_guard lock(loginMutex);
    clients.swap(loginClients);
  }
  for (const auto& client : clients) client->Dispose();
}

void NetManager::ConnectGameServer(std::string url, int32_t port, GameStatusCallback onGameStatus,
                                   GameMsgCallback onGameMsg) {
  gameUrl = std::move(url);
  gamePort = port;
  callbacks->gameStatusCallback = std::move(onGameStatus);
  callbacks->gameMsgCallback = std::move(onGameMsg);
  connectGameThreads.emplace_back([this, url = gameUrl, port, pending = engine::PendingWork::StartInTurn()](
                                      std::stop_token stop) mutable {
    if (pending.AwaitTurn(stop)) GameAttempt(url, port, std::move(stop));
    pending.Release();
  });
}

void NetManager::ConnectGameServerFunc(std::stop_token stop) {
  GameAttempt(gameUrl, gamePort, std::move(stop));
}

void NetManager::GameAttempt(const std::string& url, int32_t port, std::stop_token stop) {
  auto client = std::make_shared<GameClient>(*this);
  {
    std::lock_guard lock(netMutex);
    // The earlier client is set aside, not closed. New requests and dispatch passes use the new
    // one, and DisposeGameConnect closes both.
    if (gameClient) earlierGameClients.push_back(std::move(gameClient));
    gameClient = client;
  }
  client->Connect(url, port, std::move(stop));
}

void NetManager::DisposeGameConnect() {
  // Connects still waiting are abandoned first, so that their sockets can be closed and
  // released.
  for (auto& thread : connectGameThreads) thread.request_stop();
  connectGameThreads.clear();
  std::vector<std::shared_ptr<GameClient>> clients;
  {
    std::lock_guard lock(netMutex);
    clients.swap(earlierGameClients);
    if (gameClient) clients.push_back(std::move(gameClient));
  }
  // Done outside the lock, since closing a connected client reports through ProcessGameStatus,
  // which takes netMutex.
  for (const auto& client : clients) client->Dispose();
}

void NetManager::SendRequest(std::span<const uint8_t> request) {
  const auto client = CurrentGameClient();
  if (!client) throw std::runtime_error("SendRequest: no game connection; call ConnectGameServer first");
  client->SendRequest(request);
}

void NetManager::Dispose() {
  SetConnectState(ConnectState::Quit);
  if (netThread.joinable()) {
    // Ends the wait even if a status event has replaced Quit in the meantime. Dispose must not run
    // on the dispatch thread, which cannot join itself; a second call finds nothing to join and
    // empty lists.
    netThread.request_stop();
    netThread.join();
  }
  DisposeLoginConnect();
  DisposeGameConnect();
}

}  // namespace Net
