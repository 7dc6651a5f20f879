#pragma once
// The UI set-up that each scene's host component runs: the game's font as the default font
// and the dimming colour behind modal windows.

namespace Velmora {
void SetUpUi();
}
