#pragma once
// Registers every component type of the engine and the host by name, for scene files.

namespace cli {
void RegisterComponents();
}
