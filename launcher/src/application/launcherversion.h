#pragma once

// The version lives with the configuration, so that the window can show it too.
#include "configuration/launcherversion.h"
