#include "ArgParser.h"
#include "Commands.h"

namespace cli {
int RunCommand(const Args&) { return 0; }
}
