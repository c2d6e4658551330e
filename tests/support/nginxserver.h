#pragma once

// A real nginx for the end-to-end tests and the benchmarks: listens on 127.0.0.1 on a free port,
// serves one folder, and keeps its configuration, logs and temporary files in a
// temporary folder of its own. Runs in the foreground as our child process, so
// stopping it touches nothing else.

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace korvane::test {

class TNginxServer
{
public:
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("nginx"), {"/usr/sbin", "/usr/bin"}).isEmpty();
    }

    ~TNginxServer() { stop(); }

    // Bytes per second per connection from the next start on; 0 (the default) is unlimited.
    // Lets a test catch a transfer half-way.
    void setRateLimit(qint64 bytesPerSecond) { m_rateLimit = bytesPerSecond; }
    // From the next start on, also takes WebDAV uploads (PUT, DELETE, MOVE, ...) into the folder.
    void setWebDav(bool enabled) { m_webDav = enabled; }

    // Starts serving root; false when nginx did not come up. Benchmarks ask for
    // more than one worker so that nginx is not what they measure.
    bool start(const QString& root, int workerProcesses = 1)
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        m_port = probe.serverPort();
        probe.close();

        // The configuration and the command line come from the script the demo
        // and the benchmarks use too; it runs nginx in its place.
        m_process.setProgram(QStringLiteral("bash"));
        QStringList arguments{sourcePath(QStringLiteral("tools/nginx/make_conf.sh")),
                              QStringLiteral("--workers"),
                              QString::number(workerProcesses),
                              QStringLiteral("--rate-limit"),
                              QString::number(m_rateLimit),
                              QStringLiteral("--run"),
                              m_folder.path(),
                              QDir(root).absolutePath(),
                              QString::number(m_port)};
        if (m_webDav) {
            arguments.insert(1, QStringLiteral("--webdav"));
        }
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            return false;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                return true;
            }
            if (m_process.state() == QProcess::NotRunning) {
                return false;
            }
            QThread::msleep(50);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.terminate(); // the master stops its workers
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

    struct TLoggedRequest
    {
        QString uri; // path and query as requested
        int status = 0;
        qint64 bodyBytes = 0;
    };

    // The requests answered so far whose path begins with prefix, in order.
    QList<TLoggedRequest> requests(const QString& prefix = QStringLiteral("/")) const
    {
        QList<TLoggedRequest> result;
        QFile log(m_folder.path() + QStringLiteral("/access.log"));
        if (!log.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && QString::fromUtf8(fields[0]).startsWith(prefix)) {
                result.append({QString::fromUtf8(fields[0]), fields[1].toInt(), fields[2].toLongLong()});
            }
        }
        return result;
    }

    // Body bytes sent so far for requests whose path begins with prefix.
    qint64 bytesSent(const QString& prefix = QStringLiteral("/")) const
    {
        qint64 total = 0;
        for (const TLoggedRequest& request : requests(prefix)) {
            total += request.bodyBytes;
        }
        return total;
    }

private:
    QTemporaryDir m_folder;
    QProcess m_process;
    quint16 m_port = 0;
    qint64 m_rateLimit = 0;
    bool m_webDav = false;
};

} // namespace korvane::test
