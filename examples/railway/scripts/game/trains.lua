-- The example's pooled trains. Both train templates load asynchronously from their bundles
-- (the blue one depends on the red one, which depends on its livery texture); the red pool is
-- warmed with three slots and asked for four trains at once, so they arrive over the next
-- frames in the pools' order (third, first, second, then fourth); then two trains go back to
-- the pool and two more are spawned from the freed slots. The pools log their status after
-- each change (shown with `velmora run --log i`). Every train gets the steam effect, loaded
-- once from its own bundle and copied under the train's locomotive; pooled trains keep theirs.
local Trains = {}

-- A script routine: `body` runs as a coroutine, one resume per frame.
local function Routine(body)
  local co = coroutine.create(body)
  return {
    MoveNext = function()
      local ok, err = coroutine.resume(co)
      if not ok then error(err) end
      return coroutine.status(co) ~= "dead"
    end,
    Current = function() return nil end,
  }
end

local function frame()
  return CS.Engine.Time.frameCount
end

function Trains.Start()
  local assets = CS.AssetManager.Instance
  if assets == nil then
    Log("trains: no AssetManager in the scene")
    return
  end
  local ok, err = pcall(assets.initMode, assets, CS.AssetLoadMode.AssetBundler, 10, 60)
  if not ok then
    Log("trains: no asset bundles to load from (" .. tostring(err) .. ")")
    return
  end
  local pools = CS.Dravik.PoolManager.Instance
  pools.logStatus = true
  pools.root = CS.Engine.SceneObject.Create("Trains").transform

  local steam = nil -- the effect's template, once loaded
  local steamless = {} -- trains that arrived before it
  local function addSteam(train)
    local locomotive = train.transform:Find("Locomotive")
    if locomotive == nil or locomotive:Find("Steam") ~= nil then return end
    CS.Utils.CreateInstance(steam, locomotive, true)
  end

  local reds = {} -- red trains in the order they arrived
  local labels = {} -- the label of the spawn each train last answered
  local function spawn(prefab, label, arrived)
    pools:SpawnObjectAsync(prefab, function(train)
      labels[train] = label
      if steam then addSteam(train) else steamless[#steamless + 1] = train end
      if arrived then arrived[#arrived + 1] = train end
      Log("trains: " .. label .. " arrived as " .. train.name .. " on frame " .. frame())
    end)
  end

  assets:LoadAssetGameObjectAsync("train_red.prefabab", function(red)
    if red == nil then
      Log("trains: train_red.prefabab did not load")
      return
    end
    Log("trains: template " .. red.name .. " loaded on frame " .. frame())
    pools:WarmPool(red, 3)
    for i = 1, 4 do spawn(red, "red #" .. i, reds) end
    MainHost:StartRoutine(Routine(function()
      while #reds < 4 do coroutine.yield() end
      Log("trains: releasing " .. labels[reds[1]] .. " and " .. labels[reds[2]])
      pools:ReleaseObject(reds[1])
      pools:ReleaseObject(reds[2])
      spawn(red, "red #5")
      spawn(red, "red #6")
      pools:PrintStatus()
    end))
  end)

  assets:LoadAssetGameObjectAsync("train_blue.prefabab", function(blue)
    if blue == nil then
      Log("trains: train_blue.prefabab did not load")
      return
    end
    Log("trains: template " .. blue.name .. " loaded on frame " .. frame())
    spawn(blue, "blue #1")
  end)

  assets:LoadAssetGameObjectAsync("steam.prefabab", function(template)
    if template == nil then
      Log("trains: steam.prefabab did not load")
      return
    end
    Log("trains: effect " .. template.name .. " loaded on frame " .. frame())
    steam = template
    for _, train in ipairs(steamless) do addSteam(train) end
    steamless = {}
  end)
end

return Trains
