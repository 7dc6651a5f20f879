#pragma once
// The runner moved to the shared test support. This name stays, with the process headers its
// last includer still takes from it, until ContentE2ETest includes "support/VelmoraProcess.h"
// and starts its server with testsupport::ChildProcess.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/VelmoraProcess.h"

extern char** environ;
