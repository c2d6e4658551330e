#pragma once

#include <QString>

#include <stdexcept>

class QFileDevice;

namespace shared {

// A failed operation on a file. what() is the text for the log; the file, the
// system's own reason and whether the disk (or the user's quota) was full are
// kept apart, for the messages that tell the player what to do about it.
class TFileAccessError : public std::runtime_error
{
public:
    TFileAccessError(const QString& text, QString fileName, QString systemReason, bool outOfSpace);

    const QString& fileName() const { return m_fileName; }
    const QString& systemReason() const { return m_systemReason; }
    bool outOfSpace() const { return m_outOfSpace; }

    // Whether an errno value says the disk or the quota is full.
    static bool isOutOfSpaceError(int error);

private:
    QString m_fileName;
    QString m_systemReason;
    bool m_outOfSpace = false;
};

// Throws TFileAccessError "I/O error on file '<file name>': <message>", with the
// device's own error text as the system's reason when it reports one.
[[noreturn]] void throwRuntimeError(const QFileDevice& device, const QString& message);

// Does nothing while the device reports no error; otherwise throws as above with
// the device's own error text.
void throwRuntimeErrorOnErrorStatus(const QFileDevice& device);

} // namespace shared
