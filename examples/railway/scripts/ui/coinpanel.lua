-- The coin counter: a small panel in the top left corner that opens with the first station
-- visit. Each visit earns coins; the number counts up with a tween through a Lua getter and
-- setter, and a sequence punches its scale (about the number's left middle, its pivot). The collect button plays its "press" transition,
-- then adds coins. A reminder timer, started anew by each visit and collect, tells the player
-- when coins wait to be collected.
local CoinPanel = { coins = 0, shown = 0 }

local visitCoins = 10
local collectCoins = 5
local remindAfter = 2 -- seconds
local punchScale = 1.3

local function Remind()
  if CoinPanel.timer then CS.UI.Timers.Remove(CoinPanel.timer) end
  CoinPanel.reminder.text = ""
  CoinPanel.timer = CS.UI.Timers.CallLater(remindAfter, function()
    CoinPanel.timer = nil
    CoinPanel.reminder.text = "金币可领取 Coins to collect"
    Log("coin reminder: " .. CoinPanel.reminder.text)
  end)
end

-- Counts the shown number up to the coins held, then punches it.
local function CountUp()
  local count = CoinPanel.count
  local T = CS.Tween.Tweens
  CS.Tween.Controller.Kill("coins")
  T.To(function() return CoinPanel.shown end, function(v)
    CoinPanel.shown = v
    count.text = tostring(math.floor(v + 0.5))
  end, CoinPanel.coins, 0.8)
    :SetEase("CubicOut")
    :SetId("coins")
    :OnComplete(function() Log("coins: " .. CoinPanel.coins) end)
  CS.Tween.Controller.Kill("coinPunch")
  count:SetScale(1, 1)
  T.Sequence()
    :Append(count:TweenScale(punchScale, punchScale, 0.12):SetEase("QuadOut"))
    :Append(count:TweenScale(1, 1, 0.18):SetEase("QuadIn"))
    :SetId("coinPunch")
end

-- Finds the panel's elements and wires its button; again when live reload has rebuilt the
-- panel from a changed package.
local function Bind()
  local pane = CoinPanel.window.contentPane
  CoinPanel.count = pane:GetChild("count")
  CoinPanel.reminder = pane:GetChild("reminder")
  CoinPanel.count.text = tostring(math.floor(CoinPanel.shown + 0.5))
  CS.UI.Button.Of(pane:GetChild("collect")):AddClick(function()
    pane:PlayTransition("press", function()
      Log("coin button: press played, +" .. collectCoins)
      CoinPanel.Add(collectCoins)
    end)
  end)
end

local function Make()
  CS.UI.Packages.Add("GUI/Coins")
  local window = CS.UI.Window()
  window.contentPane = CS.UI.Packages.CreateObject("Coins", "CoinPanel")
  CoinPanel.window = window
  Bind()
end

function CoinPanel.Rebind()
  if CoinPanel.window ~= nil then Bind() end
end

function CoinPanel.Add(coins)
  CoinPanel.coins = CoinPanel.coins + coins
  CountUp()
  Remind()
end

-- A visit to a station earns its coins; the panel shows from the first one on.
function CoinPanel.Visit(station)
  if CoinPanel.window == nil then Make() end
  CoinPanel.window:Show()
  Log("coins: +" .. visitCoins .. " for visiting " .. station)
  CoinPanel.Add(visitCoins)
end

return CoinPanel
