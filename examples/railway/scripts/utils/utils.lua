-- Small helpers.
local Utils = {}

function Utils.FormatSeconds(seconds)
  local s = math.floor(seconds + 0.5)
  return string.format("%02d:%02d", s // 60, s % 60)
end

return Utils
