-- A minimal class helper: Class(base) returns a table whose instances come from :New(...).
local function Class(base)
  local cls = {}
  cls.__index = cls
  if base then setmetatable(cls, { __index = base }) end
  function cls:New(...)
    local object = setmetatable({}, cls)
    if object.Ctor then object:Ctor(...) end
    return object
  end
  return cls
end

return Class
