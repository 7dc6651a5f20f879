#include "Registration.h"

#include "engine/LifecycleLog.h"

namespace cli {

void RegisterComponents() { engine::RegisterEngineComponents(); }

}  // namespace cli
