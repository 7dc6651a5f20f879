-- The entry module: Main() starts the game, the Main* hooks receive the host's frames,
-- pause, save, quit and clicks, and GetContainer() hands the host the scripts' root object.
require 'global'
local UIManager = require 'ui/uimanager'
local Utils = require 'utils/utils'

local container

-- The map: a tap on a station logs its name, opens its panel and earns coins; a pan moves the
-- camera along the line, within the corners of the camera bound. The camera manager reports pans in deltaX, which is used up here.
local Map = { stations = { "Northgate", "Central", "Riverside" } }

function Map.Start()
  local cameras = CS.CameraManager.instance
  if cameras == nil then return end
  for _, name in ipairs(Map.stations) do
    local station = CS.Engine.SceneObject.Find(name)
    if station ~= nil then
      cameras:AddClickComp(station, name, function()
        Log("tapped " .. name)
        -- The chime's and the panel's modules come with the content update: until then a tap
        -- only logs.
        if Game.ready then
          require('game/sound').Chime()
          require('ui/stationpanel').Open(name)
          require('ui/coinpanel').Visit(name)
        end
      end)
    end
  end
end

function Map.Update()
  local cameras = CS.CameraManager.instance
  if cameras == nil or cameras.MainCamera == nil then return end
  local camera = cameras.MainCamera.object.transform
  if cameras.deltaX ~= 0 then
    local bound = CS.CameraBound.instance
    local p = camera.position
    local x = p.x - cameras.deltaX
    if bound ~= nil then
      x = math.max(bound.CameraClampTopLeftPosition.x, math.min(bound.CameraClampBottomRightPosition.x, x))
    end
    camera.position = CS.Engine.Vector3(x, p.y, p.z)
    cameras.deltaX = 0
    Map.panning = true
  elseif Map.panning then
    Map.panning = false
    Log(string.format("camera panned to x %.1f", camera.position.x))
  end
end
-- After loading the example plays until its network session has ended, its trains have had
-- a second to arrive and no station panel is open, then quits by itself.
local settleSeconds = 1
local progressEvery = 2 -- seconds of wall time between progress lines
local startFrame
local playFrom -- the wall time the loading panel handed over at
local nextProgress = progressEvery

function Main()
  startFrame = CS.Engine.Time.frameCount
  Log("Main() entered on frame " .. startFrame)
  container = CS.Engine.SceneObject.Create("Container")
  Map.Start()
  UIManager:Init(container)
  -- Modules beyond the initial bundles are reachable once the loading panel has brought the
  -- content up to date and reopened every script bundle.
  require('loading/loadingpanel').Run(function()
    playFrom = CS.Engine.Time.realtimeSinceStartup
    Game.ready = true
    local proto = require 'proto'
    Game.proto = proto.load(CS.Engine.Application.dataPath .. "/game.spb")
    Game.host = Game.proto:host("package")
    local ping = Game.host:request("ping", { time = startFrame }, 1)
    Log("game messages ready: a ping request is " .. #ping .. " bytes")
    local saved = CS.DataBaseManager.EncryptString("ticket 7", "railway")
    Log("stored text " .. CS.DataBaseManager.DecryptString(saved, "railway") .. ", timetable " .. CS.Utils.GetTimeString(3725))
    require('game/session').Start()
    require('game/trains').Start()
    require('game/platform').Start()
    require('game/sound').Start()
  end)
end

function GetContainer()
  return container
end

function MainUpdate()
  Map.Update()
  local now = CS.Engine.Time.realtimeSinceStartup
  if now >= nextProgress then
    nextProgress = nextProgress + progressEvery
    Log("running " .. Utils.FormatSeconds(now) .. ", frame " .. CS.Engine.Time.frameCount ..
        (Game.networking and ", network session open" or ""))
  end
  if Game.platform then Game.platform.Update() end
  if playFrom and now - playFrom >= settleSeconds and not Game.networking and not Game.stationPanelOpen then
    Log("done, quitting")
    CS.Engine.Application.Quit()
  end
end

function MainPause(paused)
  Log(paused and "paused" or "resumed")
end

function MainSaveData()
  Log("saving")
end

function MainQuit()
  Log("quit")
end

-- Live reload (velmora run --watch) has run the changed modules again and read the changed
-- sources, which names lists; a rebuilt coin panel needs its elements found again.
function MainReload(names)
  Log("reloaded " .. table.concat(names, ", "))
  local coins = package.loaded['ui/coinpanel']
  for _, name in ipairs(names) do
    if name == "GUI/Coins" and coins then coins.Rebind() end
  end
end

function MainClick()
  UIManager:OnClick()
  if Game.platform then Game.platform.OnClick() end
end
