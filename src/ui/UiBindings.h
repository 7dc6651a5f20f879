#pragma once
// The UI package for scripts, under CS.UI: packages, windows, elements and their events,
// sliders, buttons, text inputs, scroll panes, lists, transitions, timers and the stage,
// and the tween shortcuts on elements (their tweens are CS.Tween's: BindTween registers them).

namespace luabind {
class State;
}

namespace ui {

void BindUi(luabind::State& lua);

}  // namespace ui
