-- The game's network session: logs in at the login server, connects to the game server the
-- login names, sends one ping and prints the echoed reply, then closes both connections. Every
-- connection state and step is logged; the login secret never is. Game.networking is true
-- while the session runs.
local NetConfig = require 'net/netconfig'

local Session = {}

local State = CS.Net.NetWorkState
local stateNames = {}
for name, value in pairs(State) do stateNames[value] = name end

local net
local loggedIn, answered = false, false

local function finish(why)
  if why then Log("network: " .. why) end
  if net then
    local manager = net
    net = nil
    manager:Dispose()
  end
  Game.networking = false
end

local function onState(state)
  Log("network state " .. (stateNames[state] or tostring(state)))
  if loggedIn then return end
  if state == State.Error or state == State.Timeout then
    finish("the login server cannot be reached")
  elseif state == State.Disconnected then
    finish("the login server closed the connection before answering")
  end
end

-- The first message ends the session: the echo of the ping (a request, as it was sent), or a
-- game server's answer to it.
local function onGameMsg(data)
  if not net then return end
  local ok, kind, a, b = pcall(Game.host.dispatch, Game.host, data)
  if not ok then
    Log("network: a game message of " .. #data .. " bytes that does not decode: " .. tostring(kind))
  elseif kind == "REQUEST" then
    Log(string.format("ping echoed: %s %s, time %d, %d bytes", kind, a, b.time, #data))
  else
    Log(string.format("ping answered: session %d, time %d, %d bytes", a, b.time, #data))
  end
  answered = true
  net:DisposeGameConnect()
  finish("session done")
end

local function onGameStatus(connected)
  if not connected then
    Log("game connection closed")
    if not answered then finish("the game server cannot be reached") end
    return
  end
  Log("game server connected")
  -- The ping carries the frame it left on; the development game server echoes it unchanged.
  local ping = Game.host:request("ping", { time = CS.Engine.Time.frameCount }, 1)
  local stream = CS.Net.ByteStream()
  stream:Write(ping, 0, #ping)
  net:SendRequest(stream)
  Log("ping sent: " .. #ping .. " bytes")
end

local function onLogin(code, resp)
  if code ~= 200 then return finish("login refused with code " .. code) end
  loggedIn = true
  Log(string.format("logged in: gate %s:%d, uid %s, subid %s, time zone %s",
                    resp.gate, resp.port, resp.uid, resp.subid, resp.servertimezone))
  net:DisposeLoginConnect()
  net:ConnectGameServer(resp.gate, resp.port, onGameStatus, onGameMsg)
end

function Session.Start()
  local host, port = NetConfig.LoginServer()
  if not host then
    Log("network: " .. port)
    return
  end
  Game.networking = true
  loggedIn, answered = false, false
  net = CS.Net.NetManager(onState)
  local req = CS.Net.LoginAuthReq()
  -- The account that `velmora serve login --accounts` is shown with: user 1001, password secret.
  req.openId = "1001"
  req.auth = "secret"
  req.userData = "railway"
  Log("network: logging in at " .. host .. ":" .. port)
  net:ConnectLoginServer(host, port, req, onLogin)
end

return Session
