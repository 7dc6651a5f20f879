-- Where the game logs in: the run setting "loginServer" ("HOST:PORT"). The login server then
-- names the game server.
local NetConfig = {}

-- host, port of "HOST:PORT"; nil and the reason when the text is not such an address.
function NetConfig.Parse(address)
  local host, port = address:match("^(.+):(%d+)$")
  port = tonumber(port)
  if not host or port < 1 or port > 65535 then
    return nil, "'" .. address .. "' is not HOST:PORT"
  end
  return host, math.tointeger(port)
end

function NetConfig.LoginServer()
  local address = CS.Engine.Application.GetSetting("loginServer")
  if address == "" then return nil, "no login server is set (the run setting loginServer)" end
  return NetConfig.Parse(address)
end

return NetConfig
