#pragma once

#include <QString>

#include <stdexcept>

namespace korvane::packaging {

// Every failure of the packaging tool that the publisher can act on (bad source
// tree, unusable store, bad options). The text is meant for a person.
class TPackagingError : public std::runtime_error
{
public:
    explicit TPackagingError(const QString& message) : std::runtime_error(message.toStdString()) { }
};

} // namespace korvane::packaging
