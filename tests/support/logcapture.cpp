/*
 * Routes Qt log messages into the one live LogCapture through a file-level pointer, which the
 * static handler reads. The constructor installs the handler and keeps the previous one, and the
 * destructor puts it back. The handler only records messages and does not pass them on to the
 * previous handler. The list is appended to and read under one mutex, because logging may come
 * from any thread.
 */
#include "logcapture.h"

#include <QMutexLocker>

namespace korvane::test {

namespace {

LogCapture* activeCapture = nullptr;

} // namespace

LogCapture::LogCapture()
{
    // Enforces one capture at a time, in debug builds only.
    Q_ASSERT(activeCapture == nullptr);
    activeCapture = this;
    m_previous = qInstallMessageHandler(&LogCapture::handler);
}

LogCapture::~LogCapture()
{
    // The old handler is restored before the pointer is cleared; a message arriving in between is
    // dropped by the null check below.
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LogCapture* capture = activeCapture;
    if (capture == nullptr) {
        return;
    }
    QMutexLocker locker(&capture->m_mutex);
    // context.file and context.category may be null; fromUtf8 then gives an empty string.
    capture->m_entries.append({type, QString::fromUtf8(context.file), QString::fromUtf8(context.category), message});
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    QMutexLocker locker(&m_mutex);
    return m_entries;
}

QList<LogCapture::Entry> LogCapture::matching(const QString& text) const
{
    QMutexLocker locker(&m_mutex);
    QList<Entry> found;
    for (const Entry& entry : m_entries) {
        // Case-sensitive substring test; an empty text matches every entry.
        if (entry.message.contains(text)) {
            found.append(entry);
        }
    }
    return found;
}

int LogCapture::count(const QString& text) const
{
    return static_cast<int>(matching(text).size());
}

void LogCapture::clear()
{
    QMutexLocker locker(&m_mutex);
    m_entries.clear();
}

} // namespace korvane::test
