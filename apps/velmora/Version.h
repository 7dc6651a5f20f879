#pragma once
// The version of this build of velmora and the commit it was built from.

#include <string>

namespace cli {

// "velmora 0.1.0 (commit 3a8fd74c2b1e)"; the commit is "unknown" when the build was not made
// from a git checkout.
std::string VersionLine();

}  // namespace cli
