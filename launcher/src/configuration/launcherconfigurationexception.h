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

// The document is JSON but lists more than the launcher takes in (packages,
// builds of one package); the text says what.
class TLauncherConfigurationTooLargeException : public TLauncherConfigurationException
{
public:
    using TLauncherConfigurationException::TLauncherConfigurationException;
};

} // namespace korvane::launcher
