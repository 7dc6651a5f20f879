-- proto: the railway game's messages over the built-in "sproto.core".
--
--   local proto = require "proto"
--   local p = proto.load(path_of_game_spb)          -- schema made by `velmora pack proto`
--   local bytes = p:encode("Player", {uid = 1})     -- by type name
--   local player = p:decode("Player", bytes)
--   local host = p:host("package")
--   local payload = host:request("ping", {time = 1}, session)    -- packed header + body
--   local kind, a, b, c = host:dispatch(payload)
--     -- "REQUEST", name, args, respond(result) | "RESPONSE", session, result
--
-- A payload is the header struct (type = protocol tag, session, ud) followed by the body
-- of the request or response, the whole zero-packed.

local core = require "sproto.core"

local proto = {}

local Schema = {}
Schema.__index = Schema

-- The schema object owns the core's schema and frees it when collected.
local SchemaMeta = {
  __index = Schema,
  __gc = function(self)
    if self.__cobj then core.deleteproto(self.__cobj) end
  end,
}

function proto.new(bin)
  local cobj = assert(core.newproto(bin), "proto: not a schema binary")
  return setmetatable({
    __cobj = cobj,
    types = setmetatable({}, {__mode = "v"}),
    protocols = {},
  }, SchemaMeta)
end

function proto.load(path)
  local f = assert(io.open(path, "rb"))
  local bin = f:read("a")
  f:close()
  return proto.new(bin)
end

proto.pack = core.pack
proto.unpack = core.unpack

function Schema:type(name)
  local st = self.types[name]
  if not st then
    st = core.querytype(self.__cobj, name)
    if not st then error("proto: unknown type " .. tostring(name), 2) end
    self.types[name] = st
  end
  return st
end

function Schema:has_type(name)
  return core.querytype(self.__cobj, name) ~= nil
end

function Schema:encode(name, value)
  return core.encode(self:type(name), value)
end

-- Returns the table and the bytes it took; `into` is filled instead of a new table.
function Schema:decode(name, bin, into)
  if into then return core.decode(self:type(name), bin, into) end
  return core.decode(self:type(name), bin)
end

function Schema:pencode(name, value)
  return core.pack(core.encode(self:type(name), value))
end

function Schema:pdecode(name, bin)
  return core.decode(self:type(name), core.unpack(bin))
end

function Schema:default(name)
  return core.default(self:type(name))
end

-- A protocol by name or tag: {name, tag, request, response, confirm}. `request` and
-- `response` are type handles or nil; `confirm` is true for "response nil".
function Schema:protocol(key)
  local p = self.protocols[key]
  if p then return p end
  local first, request, response = core.protocol(self.__cobj, key)
  if not first then error("proto: unknown protocol " .. tostring(key), 2) end
  local name, tag = first, key
  if type(key) ~= "number" then name, tag = key, first end
  -- The core marks "response nil" with a NULL handle, which core.default refuses.
  local confirm = response ~= nil and not pcall(core.default, response)
  p = {
    name = name,
    tag = tag,
    request = request,
    response = (not confirm) and response or nil,
    confirm = confirm,
  }
  self.protocols[name] = p
  self.protocols[tag] = p
  return p
end

local Host = {}
Host.__index = Host

-- A request/response endpoint with `header` as the package type.
function Schema:host(header)
  return setmetatable({
    schema = self,
    header = self:type(header),
    header_tmp = {},
    pending = {},  -- session -> protocol awaiting its response
  }, Host)
end

local function payload(self, header, body_type, body)
  local head = core.encode(self.header, header)
  if body_type then return core.pack(head .. core.encode(body_type, body or {})) end
  return core.pack(head)
end

-- Packs a request; with a session the response is awaited and matched by dispatch.
function Host:request(name, args, session, ud)
  local p = self.schema:protocol(name)
  if session and (p.response or p.confirm) then self.pending[session] = p end
  return payload(self, {type = p.tag, session = session, ud = ud}, p.request, args)
end

-- Packs the response to request `name` of `session`.
function Host:response(name, result, session, ud)
  local p = self.schema:protocol(name)
  return payload(self, {session = session, ud = ud}, p.response, result)
end

function Host:dispatch(bin)
  bin = core.unpack(bin)
  local header = self.header_tmp
  header.type, header.session, header.ud = nil, nil, nil
  local _, size = core.decode(self.header, bin, header)
  local body = bin:sub(size + 1)
  if header.type then
    local p = self.schema:protocol(header.type)
    local args = p.request and core.decode(p.request, body) or nil
    local session = header.session
    local respond
    if session and (p.response or p.confirm) then
      respond = function(result, ud) return self:response(p.name, result, session, ud) end
    end
    return "REQUEST", p.name, args, respond, header.ud
  end
  local session = header.session
  local p = self.pending[session]
  if not p then error("proto: response to unknown session " .. tostring(session), 2) end
  self.pending[session] = nil
  local result = p.response and core.decode(p.response, body) or nil
  return "RESPONSE", session, result, header.ud
end

return proto
