-- The example's platform services: ad availability and a rewarded ad (shown on every button
-- click, and once by itself when the first ad is ready), analytics events (the custom one and
-- the sign-up also reach the statistics server), the cloud copy of the player's save text
-- (stored encrypted, as the game stores its texts), and a daily reminder at 20:00.
local Platform = {}

local saveKey = "railway"
local ads, games
local signedInFrame -- the frame the player's name arrived on
local saved = false

local function frame()
  return CS.Engine.Time.frameCount
end

local function readBack(what)
  games:ReadGame(function(content)
    if content == "" then
      Log("cloud save " .. what .. ": none yet")
    else
      Log("cloud save " .. what .. ": " .. CS.DataBaseManager.DecryptString(content, saveKey))
    end
  end)
end

function Platform.Start()
  ads = CS.AdNativePlugins.Instance
  games = CS.GooglePlayGameServicePlugins.Instance
  local notices = CS.GooglePlaySDK.Instance
  if ads == nil or games == nil or notices == nil then
    Log("platform: the platform components are not in the scene")
    return
  end
  ads:AddEventListener(function(message)
    Log("ads: " .. message)
    if message == "AdRewarded|1" then
      Log("ads: reward earned, 50 coins")
    elseif message == "ADAvailability|True" and not Platform.adShown then
      Platform.adShown = true
      ads:ShowRewardAd()
    end
  end)
  ads:LogBaseEventLogin()
  ads:LogBaseEventLevelUp(2)
  ads:LogEvent("stage", "level", "3")
  ads:LogBaseEventSignUp()

  games:SignIn()

  notices:ResetNotifications()
  notices:ResetANotification(1, "Trains await", "Your stations have goods to deliver", { -1, -1, -1, 20, 0 })
  Log("platform: daily reminder at 20:00 scheduled")
  Game.platform = Platform
end

-- Once signed in and the saved game is open (a few frames later), shows what the cloud holds
-- from an earlier run; a few frames after that (a second read would take over the first's
-- receiver) saves this run's text and reads it back.
function Platform.Update()
  if saved then return end
  if signedInFrame == nil then
    if games.mUserName ~= "" then
      signedInFrame = frame()
      Log("platform: signed in as " .. games.mUserName)
    end
    return
  end
  local since = frame() - signedInFrame
  if since == 5 then
    readBack("from an earlier run")
  elseif since == 10 then
    saved = true
    local text = "coins 120, saved on " .. os.date("!%Y-%m-%d %H:%M:%S")
    games:SaveGame(CS.DataBaseManager.EncryptString(text, saveKey))
    readBack("now")
  end
end

function Platform.OnClick()
  ads:ShowRewardAd()
end

return Platform
