-- The entry module: Main() starts the game, the Main* hooks receive the host's frames,
-- pause, save, quit and clicks, and GetContainer() hands the host the scripts' root object.
require 'global'
local UIManager = require 'ui/uimanager'
local Utils = require 'utils/utils'

local container
local playFrames = 300 -- frames the example plays after loading before it quits by itself
local startFrame
local playFrom -- the frame the loading panel handed over on

function Main()
  startFrame = CS.Engine.Time.frameCount
  Log("Main() entered on frame " .. startFrame)
  container = CS.Engine.SceneObject.Create("Container")
  UIManager:Init(container)
  -- Modules beyond the initial bundles are reachable once the loading panel has brought the
  -- content up to date and reopened every script bundle.
  require('loading/loadingpanel').Run(function()
    playFrom = CS.Engine.Time.frameCount
    local proto = require 'proto'
    Game.proto = proto.load(CS.Engine.Application.dataPath .. "/game.spb")
    Game.host = Game.proto:host("package")
    local ping = Game.host:request("ping", { time = startFrame }, 1)
    Log("game messages ready: a ping request is " .. #ping .. " bytes")
    local saved = CS.DataBaseManager.EncryptString("ticket 7", "railway")
    Log("stored text " .. CS.DataBaseManager.DecryptString(saved, "railway") .. ", timetable " .. CS.Utils.GetTimeString(3725))
    require('game/session').Start()
    require('game/trains').Start()
    require('game/sound').Start()
  end)
end

function GetContainer()
  return container
end

function MainUpdate()
  local frame = CS.Engine.Time.frameCount
  if frame % 600 == 0 then
    Log("frame " .. frame .. ", game time " .. Utils.FormatSeconds(CS.Engine.Time.time))
  end
  if playFrom and frame - playFrom >= playFrames and not Game.networking then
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

function MainClick()
  UIManager:OnClick()
end
