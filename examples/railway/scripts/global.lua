-- Globals every module may use.
function Log(text)
  print("[railway] " .. text)
end

-- The game's shared state.
Game = {}
