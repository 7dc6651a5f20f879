-- Globals every module may use.
function Log(text)
  print("[railway] " .. text)
end
