// The networking classes' script bindings.

#include "net/NetBindings.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "luabind/State.h"
#include "net/ByteStream.h"
#include "net/LoginAuth.h"
#include "net/NetManager.h"
#include "net/Payload.h"

namespace {

using Net::ByteStream;
using Net::LoginAuthReq;
using Net::LoginAuthResp;
using Net::NetManager;
using Net::NetWorkState;
using Net::Payload;

// The scripts' message callback takes the payload as a string; the bytes are copied once, into
// the Lua string.
using ScriptMsgCallback = std::function<void(std::string_view)>;

// Exposes the networking classes to Lua and converts between script values and native ones. Byte
// strings from scripts arrive as vectors and become payloads or spans, while incoming payloads go
// out as string views. BindNet is the entry point: it registers the state enum, the byte stream,
// the login records and then the manager whose methods use them. No state is kept here; each
// binding forwards to the object it is called on.
NetManager::GameMsgCallback FromScript(ScriptMsgCallback onGameMsg) {
  // An empty callback has to stay empty. Wrapped in the lambda below it would count as set, pass
  // the manager's check before the call, and then throw std::bad_function_call.
  if (!onGameMsg) return {};
  return [onGameMsg = std::move(onGameMsg)](const Payload& data) {
    // The view points into the payload's own storage and is valid only during this call, so the
    // callee must copy what it wants to keep.
    onGameMsg(std::string_view(reinterpret_cast<const char*>(data.Data()), data.Size()));
  };
}

Payload ToPayload(std::vector<uint8_t> bytes) {
  // Read before the move: function arguments have no fixed evaluation order, so calling size()
  // inside the call below could see the emptied vector.
  const size_t size = bytes.size();
  return Payload(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), 0, size);
}

// The whole request, wherever the stream's position is.
std::span<const uint8_t> Written(const ByteStream& stream) {
  // Borrows the stream's storage without copying, so the stream must stay alive and unchanged
  // until the request has been handed on.
  return std::span<const uint8_t>(stream.Buffer().data(), static_cast<size_t>(stream.Length()));
}

void BindByteStream(luabind::State& lua) {
  // The spelled-out return type keeps this a reference; a plain lambda would deduce a value and
  // copy the whole buffer on each read.
  const auto getBuffer = [](const ByteStream& s) -> const std::vector<uint8_t>& { return s.Buffer(); };
  const auto setBuffer = [](ByteStream& s, std::vector<uint8_t> value) { s.Buffer(std::move(value)); };
  // Scripts find members by these strings, so changing one breaks the scripts that use it. Write
  // and Seek are each registered for signed and unsigned numbers, which selects the matching
  // native overload.
  lua.Class<ByteStream>("Net.ByteStream")
      .Constructor<>()
      .StaticProperty("SEEK_BEGIN", [] { return ByteStream::SEEK_BEGIN; })
      .StaticProperty("SEEK_CUR", [] { return ByteStream::SEEK_CURRENT; })
      .StaticProperty("SEEK_END", [] { return ByteStream::SEEK_FROM_END; })
      .StaticProperty("MAX_SIZE", [] { return ByteStream::MAX_SIZE; })
      .Property("Buffer", getBuffer, setBuffer)
      // The field too replaces the storage through the setter, so that the length follows.
      .Property("buffer", getBuffer, setBuffer)
      .Property("Position", &ByteStream::Position)
      .Property("Capcity", &ByteStream::Capcity)
      .Property("Length", &ByteStream::Length)
      .Method("Expand", &ByteStream::Expand)
      .Method("WriteByte", &ByteStream::WriteByte)
      .Method("Write", [](ByteStream& s, std::vector<uint8_t> data, int32_t offset,
                          int32_t length) { s.Write(data, offset, length); })
      .Method("Write", [](ByteStream& s, std::vector<uint8_t> data, int32_t offset,
                          uint32_t length) { s.Write(data, offset, length); })
      .Method("Seek", [](ByteStream& s, int32_t offset, int32_t whence) { return s.Seek(offset, whence); })
      .Method("Seek", [](ByteStream& s, uint32_t offset, int32_t whence) { return s.Seek(offset, whence); })
      .Method("ReadByte", &ByteStream::ReadByte)
      .Method("Read", [](ByteStream& s, int32_t length) {
        // No more than the buffer holds from the position, so a huge length allocates nothing.
        const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(s.Capcity()) - s.Position());
        // With a capacity of 64, a position of 60 and a length of 10, four bytes are allocated; a
        // negative length gives none. The max above keeps the upper bound from falling below zero,
        // which std::clamp does not allow.
        std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(length, 0, available)));
        const int32_t n = s.Read(bytes, 0, length);
        // Cuts the result to the count really read, so that unread zero bytes do not reach the
        // script; a negative count becomes an empty result.
        bytes.resize(static_cast<size_t>(std::max(n, 0)));
        return bytes;
      });
}

// Both records are bound field by field, so a field added to either struct stays invisible to
// scripts until it is listed here. A new request starts with the struct's default values, and a
// field the script leaves alone is passed on with that default.
void BindLoginRecords(luabind::State& lua) {
  lua.Class<LoginAuthReq>("Net.LoginAuthReq")
      .Constructor<>()
      .Field("openId", &LoginAuthReq::openId)
      .Field("auth", &LoginAuthReq::auth)
      .Field("platform", &LoginAuthReq::platform)
      .Field("appId", &LoginAuthReq::appId)
      .Field("serverId", &LoginAuthReq::serverId)
      .Field("protocol", &LoginAuthReq::protocol)
      .Field("userData", &LoginAuthReq::userData);

  lua.Class<LoginAuthResp>("Net.LoginAuthResp")
      .Constructor<>()
      .Field("gate", &LoginAuthResp::gate)
      .Field("port", &LoginAuthResp::port)
      .Field("uid", &LoginAuthResp::uid)
      .Field("subid", &LoginAuthResp::subid)
      .Field("secret", &LoginAuthResp::secret)
      .Field("servertimezone", &LoginAuthResp::servertimezone);
}

}  // namespace

void BindNet(luabind::State& lua) {
  // States reach the scripts as numbers, so the enumerators' values are part of the script
  // interface as much as their names.
  lua.Enum<NetWorkState>("Net.NetWorkState")
      .Value("Closed", NetWorkState::Closed)
      .Value("Connecting", NetWorkState::Connecting)
      .Value("Connected", NetWorkState::Connected)
      .Value("Disconnected", NetWorkState::Disconnected)
      .Value("Timeout", NetWorkState::Timeout)
      .Value("Error", NetWorkState::Error);

  BindByteStream(lua);
  BindLoginRecords(lua);

  // The two Func methods go through lambdas because a member pointer does not carry the default
  // stop token. They run the attempt on the calling thread, unlike the Connect methods, which
  // start a thread.
  lua.Class<NetManager>("Net.NetManager")
      .Constructor<NetManager::StateCallback>()
      .Method("Dispose", &NetManager::Dispose)
      .Method("IsNetConnected", &NetManager::IsNetConnected)
      .Method("NetWorkStateChanged", &NetManager::NetWorkStateChanged)
      .Method("ConnectLoginServer",
              [](NetManager& m, std::string url, int32_t port, const LoginAuthReq& aReq,
                 NetManager::LoginStatusCallback onLoginStatus) {
                // The manager takes the record by value, so the script may change or reuse its own
                // afterwards.
                m.ConnectLoginServer(std::move(url), port, aReq, std::move(onLoginStatus));
              })
      .Method("ConnectLoginServerFunc", [](NetManager& m) { m.ConnectLoginServerFunc(); })
      .Method("DisposeLoginConnect", &NetManager::DisposeLoginConnect)
      .Method("ConnectGameServer",
              [](NetManager& m, std::string url, int32_t port, NetManager::GameStatusCallback onGameStatus,
                 ScriptMsgCallback onGameMsg) {
                m.ConnectGameServer(std::move(url), port, std::move(onGameStatus),
                                    FromScript(std::move(onGameMsg)));
              })
      .Method("ConnectGameServerFunc", [](NetManager& m) { m.ConnectGameServerFunc(); })
      .Method("DisposeGameConnect", &NetManager::DisposeGameConnect)
      .Method("ProcessGameStatus", &NetManager::ProcessGameStatus)
      .Method("ProcessGameMsg",
              [](NetManager& m, std::vector<uint8_t> data) { m.ProcessGameMsg(ToPayload(std::move(data))); })
      .Method("SendRequest", [](NetManager& m, const ByteStream& stream) { m.SendRequest(Written(stream)); })
      .Method("SendRequest", [](NetManager& m, std::vector<uint8_t> request) { m.SendRequest(request); });
}
