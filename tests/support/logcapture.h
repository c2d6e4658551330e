#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

namespace korvane::test {

// Collects every Qt log message while it lives (then restores the previous
// handler). One at a time.
//
//     LogCapture log;
//     runSomething();
//     QCOMPARE(log.count("Retry download of"), 1);
class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type;
        QString file;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    // Messages containing the text.
    QList<Entry> matching(const QString& text) const;
    int count(const QString& text) const;
    void clear();

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace korvane::test
