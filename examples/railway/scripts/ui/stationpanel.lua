-- The station panel: a tap on a station slides it in with the station's name and its
-- timetable rows (read from the resource notes) in a virtual list; the close button pulses,
-- then closes it. While it is open a reminder timer counts down to the next departure and
-- closes the panel when the train arrives.
local StationPanel = {}

local reminderEvery = 2 -- seconds

-- The lines of the timetable note, then the departures they describe for this station.
local function TimetableRows(station)
  local rows = {}
  -- An update brings the note to the persistent folder; until then the packaged one serves.
  local note = "/" .. CS.CommonConfigs.platformName .. "/notes/timetable.txt"
  local text = CS.Utils.FileReadAllText(CS.Engine.Application.persistentDataPath .. note)
    or CS.Utils.FileReadAllText(CS.Engine.Application.streamingAssetsPath .. note)
  if text == nil then
    Log("station panel: no timetable note")
    return { "时刻表暂缺 No timetable" }
  end
  for line in text:gmatch("[^\n]+") do
    local name, minutes, from, to = line:match("^(%w+) line: every (%d+) minutes? from (%d+:%d+) to (%d+:%d+)")
    if name == nil then
      name, from, to = line:match("^(%w+) line: every hour from (%d+:%d+) to (%d+:%d+)")
      minutes = 60
    end
    if name ~= nil then
      local h, m = from:match("(%d+):(%d+)")
      local t = tonumber(h) * 60 + tonumber(m)
      for _ = 1, 4 do
        rows[#rows + 1] = string.format("%02d:%02d  %s 线 %s line → %s", t // 60, t % 60, name, name, station)
        t = t + tonumber(minutes)
      end
    end
  end
  return rows
end

local function Make()
  CS.UI.Packages.Add("GUI/Station")
  local window = CS.UI.Window()
  window.contentPane = CS.UI.Packages.CreateObject("Station", "StationPanel")
  local pane = window.contentPane
  local list = CS.UI.List.Of(pane:GetChild("rows"))
  list.itemRenderer = function(index, item)
    item:GetChild("label").text = StationPanel.rows[index + 1]
  end
  local close = CS.UI.Button.Of(pane:GetChild("close"))
  close:AddClick(function()
    pane:PlayTransition("pulse", function() StationPanel.Close() end)
  end)
  StationPanel.window = window
  StationPanel.list = list
end

function StationPanel.Open(station)
  if StationPanel.window == nil then Make() end
  local window = StationPanel.window
  local pane = window.contentPane
  StationPanel.rows = TimetableRows(station)
  pane:GetChild("title").text = station .. " 站"
  StationPanel.list.numItems = #StationPanel.rows
  StationPanel.list:ScrollToItem(0)
  window:Show()
  Game.stationPanelOpen = true
  pane:PlayTransition("open")
  Log("station panel: " .. station .. ", " .. #StationPanel.rows .. " rows")
  local left = 3
  local reminder = pane:GetChild("reminder")
  reminder.text = string.format("下一班车 %d 分钟后 Next train in %d min", left, left)
  if StationPanel.timer then CS.UI.Timers.Remove(StationPanel.timer) end
  StationPanel.timer = CS.UI.Timers.Add(reminderEvery, left, function()
    left = left - 1
    reminder.text = left > 0 and string.format("下一班车 %d 分钟后 Next train in %d min", left, left)
      or "列车进站 Train arriving"
    Log("reminder: " .. reminder.text)
    if left == 0 then StationPanel.Close() end
  end)
end

function StationPanel.Close()
  if StationPanel.timer then CS.UI.Timers.Remove(StationPanel.timer) end
  StationPanel.timer = nil
  if StationPanel.window then StationPanel.window:Hide() end
  Game.stationPanelOpen = false
  Log("station panel closed")
end

return StationPanel
