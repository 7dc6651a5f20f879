-- Keeps the UI root under the container and counts clicks.
local Class = require 'base/baseclass'

local UIManager = Class()
UIManager.clicks = 0

function UIManager:Init(container)
  self.root = CS.Engine.SceneObject.Create("UIRoot")
  self.root.transform:SetParent(container.transform, false)
end

function UIManager:OnClick()
  self.clicks = self.clicks + 1
  Log("click " .. self.clicks)
end

return UIManager
