#include "runtimeerror.h"

#include <QFileDevice>

#include <cerrno>
#include <utility>

namespace shared {

TFileAccessError::TFileAccessError(const QString& text, QString fileName, QString systemReason, bool outOfSpace)
    : std::runtime_error(text.toStdString()),
      m_fileName(std::move(fileName)),
      m_systemReason(std::move(systemReason)),
      m_outOfSpace(outOfSpace)
{ }

bool TFileAccessError::isOutOfSpaceError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

void throwRuntimeError(const QFileDevice& device, const QString& message)
{
    // Taken first: nothing below may overwrite what the failed call left.
    const int error = errno;
    const bool failed = device.error() != QFileDevice::NoError;
    // Qt reports a write that found the disk full as a resource error of an open
    // file (a resource error on opening means too many open files instead).
    const bool outOfSpace = failed &&
        (TFileAccessError::isOutOfSpaceError(error) ||
         (device.error() == QFileDevice::ResourceError && device.isOpen()));
    const QString text = QStringLiteral("I/O error on file '%1': %2").arg(device.fileName(), message);
    throw TFileAccessError(text, device.fileName(), failed ? device.errorString() : message, outOfSpace);
}

void throwRuntimeErrorOnErrorStatus(const QFileDevice& device)
{
    if (device.error() != QFileDevice::NoError) {
        throwRuntimeError(device, device.errorString());
    }
}

} // namespace shared
