#pragma once

#include <QString>

class QFileDevice;

namespace shared {

// Throws std::runtime_error "I/O error on file '<file name>': <message>".
[[noreturn]] void throwRuntimeError(const QFileDevice& device, const QString& message);

// Does nothing while the device reports no error; otherwise throws as above with
// the device's own error text.
void throwRuntimeErrorOnErrorStatus(const QFileDevice& device);

} // namespace shared
