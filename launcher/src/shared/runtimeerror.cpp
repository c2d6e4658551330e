#include "runtimeerror.h"

#include <QFileDevice>

#include <stdexcept>

namespace shared {

void throwRuntimeError(const QFileDevice& device, const QString& message)
{
    const QString text = QStringLiteral("I/O error on file '%1': %2").arg(device.fileName(), message);
    throw std::runtime_error(text.toStdString());
}

void throwRuntimeErrorOnErrorStatus(const QFileDevice& device)
{
    if (device.error() != QFileDevice::NoError) {
        throwRuntimeError(device, device.errorString());
    }
}

} // namespace shared
