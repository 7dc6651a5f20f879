/*
 * Joins the build's version and commit macros into one line.
 */
#include "Version.h"

namespace cli {

std::string VersionLine() {
  return std::string("velmora ") + VELMORA_VERSION + " (commit " + VELMORA_COMMIT + ")";
}

}  // namespace cli
