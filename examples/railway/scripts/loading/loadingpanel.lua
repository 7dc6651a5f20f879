-- The content step of the loading panel: brings the persistent content in step with the
-- package, then with the content server, reopens the script bundles and hands over to the
-- game. Every status the host reports is logged; a failure is logged too, and the game goes
-- on with the content it has.
local LoadingPanel = {}

-- The scripts cannot read the server's version numbers before the update, so they aim at the
-- highest: both version files are fetched on every start, and only files whose MD5 differs
-- are downloaded.
local latest = 2147483647

function LoadingPanel.Run(onDone)
  local finished = false
  local function finish()
    if finished then return end
    finished = true
    CS.LuaManager.UpdateLuaBundles()
    Log("notice: " .. require('loading/notice').text)
    onDone()
  end

  local launch = CS.Velmora.LaunchManager.instance
  if launch == nil then
    Log("no LaunchManager in the scene: playing the packaged content")
    return finish()
  end
  local url = CS.Engine.Application.GetSetting("contentUrl")
  launch:CheckExtractResource(function(status)
    Log("extract: " .. status)
    if status == "200" then
      if url == "" then
        Log("no content server: playing the packaged content")
        return finish()
      end
      launch:CheckUpdate(url, function(updateStatus)
        Log("update: " .. updateStatus)
        if updateStatus == "200" then finish() end
      end, latest, latest)
    elseif status:find("^Update Failed") then
      finish()
    end
  end)
end

return LoadingPanel
