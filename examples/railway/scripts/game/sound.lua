-- The example's sound: Scene1's music alternates between the two clips of its bank (the
-- music instance picks again each time a clip ends; a new PlayMusic would get a fresh bank
-- from its bundle, and so a fresh instance that starts over with the second clip); the station
-- chime sounds whenever the train is back at the station and when a station is tapped; the
-- train's own rumble (a spatial source on the "Train" object) fades as it runs out of hearing
-- and comes back.
local Sound = {}

local station = 0 -- x of the station, where the camera (and so the listener) is
local far = 50 -- x of the turning point, beyond the rumble's hearing (maxDistance 40)
local speed = 12.5 -- units a second

-- A script routine whose steps wait game seconds: `body` yields the seconds to wait.
local function Every(body)
  local co = coroutine.create(body)
  local wait = 0
  return {
    MoveNext = function()
      local ok, result = coroutine.resume(co)
      if not ok then error(result) end
      wait = result or 0
      return coroutine.status(co) ~= "dead"
    end,
    Current = function() return wait end,
  }
end

function Sound.Start()
  local audio = CS.AudioManager.Instance
  if audio == nil then
    Log("sound: no AudioManager in the scene")
    return
  end
  local ok, music = pcall(audio.PlayMusic, audio, "bgm_scene1", 1)
  if not ok or music == nil then
    Log("sound: no music (" .. tostring(music) .. ")")
    return
  end
  MainHost:StartRoutine(Every(function()
    local source = music.audioSource
    while true do
      Log("sound: music clip " .. music._lastRandomClip .. " of " .. source.clip.length .. " s")
      coroutine.yield(source.clip.length)
      source.clip = music:GetNextRandomClip()
      source:Play()
    end
  end))

  local train = CS.Engine.SceneObject.Find("Train")
  if train == nil then return end
  MainHost:StartRoutine(Every(function()
    local x, step = station, 1
    while true do
      if x == station then
        audio:PlaySound("station_chime", 1)
        coroutine.yield(1)
      end
      x = math.max(station, math.min(far, x + step * speed / 10))
      if x == far or x == station then step = -step end
      local at = train.transform.position
      at.x = x
      train.transform.position = at
      coroutine.yield(0.1)
    end
  end))
end

-- The chime of a tapped station.
function Sound.Chime()
  local audio = CS.AudioManager.Instance
  if audio ~= nil then audio:PlaySound("station_chime", 1) end
end

return Sound
