#pragma once
// ClickComp: what a tappable scene object does when tapped. The scripts attach it through
// CameraManager.AddClickComp; `param` is theirs (the host never reads it).

#include <functional>
#include <string>

#include "engine/Component.h"

class ClickComp : public engine::Component {
 public:
  std::string param;
  std::function<void()> action;
};
