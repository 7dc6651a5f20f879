#pragma once
// Registers the networking classes with the Lua state.
//
//   Net.NetManager     NetManager(onState(state)); Dispose(), IsNetConnected(),
//                      NetWorkStateChanged(state), ConnectLoginServer(host, port, req, onLogin(code, resp)),
//                      ConnectLoginServerFunc(), DisposeLoginConnect(),
//                      ConnectGameServer(host, port, onStatus(connected), onMessage(bytes)),
//                      ConnectGameServerFunc(), DisposeGameConnect(), ProcessGameStatus(connected),
//                      ProcessGameMsg(bytes), SendRequest(stream), SendRequest(bytes)
//   Net.NetWorkState   Closed, Connecting, Connected, Disconnected, Timeout, Error; a state argument
//                      takes a number or a value name, a state reaches the scripts as a number
//   Net.LoginAuthReq   LoginAuthReq(); openId, auth, platform, appId, serverId, protocol, userData (get, set)
//   Net.LoginAuthResp  LoginAuthResp(); gate, port, uid, subid, secret, servertimezone (get, set)
//   Net.ByteStream     ByteStream(); static SEEK_BEGIN, SEEK_CUR, SEEK_END, MAX_SIZE; Buffer, buffer
//                      (get, set), Position, Capcity (get); Expand(size), WriteByte(b),
//                      Write(bytes, offset, length), Seek(offset, whence), ReadByte(), Read(length)
//
// Byte arrays are Lua strings, embedded NULs included. A script string cannot be filled in place,
// so Read(length) returns the bytes it read (fewer at the end of the buffer). SendRequest(stream)
// sends the bytes before the stream's position: a ByteStream keeps no count of the bytes written,
// and the rest of its buffer is the zero padding of its growth.
//
// Every callback reaches the scripts on the main thread, through the dispatcher.

namespace luabind {
class State;
}

void BindNet(luabind::State& lua);
