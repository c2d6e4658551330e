#pragma once

#include <stdexcept>
#include <string>

namespace korvane::launcher {

// The launcher configuration document is not JSON; the text is the parser's message.
class TLauncherConfigurationException : public std::runtime_error
{
public:
    explicit TLauncherConfigurationException(const std::string& message) : std::runtime_error(message) { }
};

} // namespace korvane::launcher
