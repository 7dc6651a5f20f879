-- Stands in for the example's game/sound.lua: plays the two-tone bank "tones" (clip 0 at
-- 300 Hz, clip 1 at 500 Hz, 1 s each) through the audio manager on a fixed schedule of frames
-- after the start, and logs the frame of each step so the test can find it in the capture.
local Sound = {}

function Sound.Start()
  local audio = CS.AudioManager.Instance
  CS.Engine.AudioSource.Of(CS.Engine.SceneObject.Find("Train")).enabled = false
  local music
  local function pickAndPlay()
    music.audioSource.clip = music:GetNextRandomClip()
    music.audioSource:Play()
  end
  local steps = {
    { 0, "music at 0.3", function() music = audio:PlayMusic("tones", 1) end },
    { 30, "volume 0.6", function() audio:SetMusicVolume(0.6) end },
    { 60, "next clip", pickAndPlay },
    { 120, "music off", function() audio:StopAllMusic(); pickAndPlay() end },
    { 150, "music on", function() audio:ResumeAllMusic() end },
  }
  local start = CS.Engine.Time.frameCount
  local next = 1
  MainHost:StartRoutine({
    MoveNext = function()
      local frame = CS.Engine.Time.frameCount
      while steps[next] and frame - start >= steps[next][1] do
        steps[next][3]()
        Log("audio test: " .. steps[next][2] .. " on frame " .. frame)
        next = next + 1
      end
      return steps[next] ~= nil
    end,
    Current = function() return nil end,
  })
end

return Sound
