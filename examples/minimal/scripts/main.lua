-- The smallest complete game: Main() prints a greeting, MainUpdate quits on the third frame,
-- and the save and quit hooks print that they ran. The other hooks are optional.
local frames = 0
function Main() print("hello from the minimal game") end
function GetContainer() return CS.Engine.SceneObject.Create("Container") end
function MainUpdate()
  frames = frames + 1
  if frames == 3 then CS.Engine.Application.Quit() end
end
function MainSaveData() print("saving") end
function MainQuit() print("bye after " .. frames .. " frames") end
