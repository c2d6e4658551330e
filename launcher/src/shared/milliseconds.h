#pragma once

#include <chrono>

namespace shared {

// The duration type of every time-out and timing in the launcher.
using TMilliseconds = std::chrono::milliseconds;

} // namespace shared
