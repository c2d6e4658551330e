#pragma once

// A real Squid for the proxy tests: listens on 127.0.0.1 on a free port, keeps
// its configuration, logs and pid file in a temporary folder of its own, caches
// in memory only and runs in the foreground as our child process. Host names
// given to it resolve to 127.0.0.1 through its own hosts file, so a URL with
// such a name reaches a local server only through the proxy. Squid refuses to
// run as root: started by root it works as "nobody".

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

#include <unistd.h>

namespace korvane::test {

class TSquidProxy
{
public:
    static QString executable()
    {
        return QStandardPaths::findExecutable(QStringLiteral("squid"), {"/usr/sbin", "/usr/bin"});
    }
    static bool available() { return !executable().isEmpty(); }
    static QString basicAuthHelper() { return QStringLiteral("/usr/lib/squid/basic_ncsa_auth"); }

    ~TSquidProxy() { stop(); }

    // Before start: the names that resolve to 127.0.0.1.
    void setHostNames(const QStringList& names) { m_hostNames = names; }
    // Before start: every request must carry these credentials (HTTP basic).
    void requireCredentials(const QString& user, const QString& password)
    {
        m_user = user;
        m_password = password;
    }

    bool start()
    {
        QTcpServer probe;
        if (!m_folder.isValid() || !probe.listen(QHostAddress::LocalHost, 0)) {
            return false;
        }
        m_port = probe.serverPort();
        probe.close();
        const QString folder = m_folder.path();
        // Squid writes its logs and pid file after giving up root.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
        QByteArray hosts;
        for (const QString& name : m_hostNames) {
            hosts += "127.0.0.1 " + name.toUtf8() + '\n';
        }
        writeFile(folder + "/hosts", hosts);

        QString access = QStringLiteral("http_access allow all\n");
        if (!m_user.isEmpty()) {
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"), {"passwd", "-apr1", m_password});
            if (!openssl.waitForFinished(10000) || openssl.exitCode() != 0) {
                return false;
            }
            writeFile(folder + "/passwd", m_user.toUtf8() + ':' + openssl.readAllStandardOutput().trimmed() + '\n');
            access = QStringLiteral("auth_param basic program %1 %2/passwd\n"
                                    "auth_param basic realm korvane\n"
                                    "acl players proxy_auth REQUIRED\n"
                                    "http_access allow players\n"
                                    "http_access deny all\n")
                         .arg(basicAuthHelper(), folder);
        }
        const QString user = geteuid() == 0 ? QStringLiteral("cache_effective_user nobody\n"
                                                             "cache_effective_group nogroup\n")
                                            : QString();
        // Each line of access.log: "<result code> <status> <URL>".
        writeFile(folder + "/squid.conf",
                  QStringLiteral("http_port 127.0.0.1:%1\n"
                                 "%2"
                                 "pid_filename %3/squid.pid\n"
                                 "logformat korvane %Ss %>Hs %ru\n"
                                 "access_log stdio:%3/access.log korvane\n"
                                 "buffered_logs off\n"
                                 "cache_log %3/cache.log\n"
                                 "cache_store_log none\n"
                                 "coredump_dir %3\n"
                                 "netdb_filename none\n"
                                 "hosts_file %3/hosts\n"
                                 "cache_mem 256 MB\n"
                                 "maximum_object_size_in_memory 64 MB\n"
                                 "memory_cache_shared off\n"
                                 "shutdown_lifetime 0 seconds\n"
                                 "%4")
                      .arg(m_port)
                      .arg(user, folder, access)
                      .toUtf8());

        // The service name keeps its shared-memory segments apart from any other Squid's.
        static int instances = 0;
        m_service = QStringLiteral("korvanetest%1x%2").arg(getpid()).arg(++instances);
        m_process.setProgram(executable());
        m_process.setArguments({"-N", "-n", m_service, "-f", folder + "/squid.conf"});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            return false;
        }
        for (int attempt = 0; attempt < 200; ++attempt) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                return true;
            }
            if (m_process.state() == QProcess::NotRunning) {
                break;
            }
            QThread::msleep(50);
        }
        qWarning().noquote() << "squid did not come up:" << QString::fromUtf8(readFile(folder + "/cache.log"));
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(15000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
        if (!m_service.isEmpty()) {
            const QDir shm(QStringLiteral("/dev/shm"));
            for (const QString& segment : shm.entryList({m_service + "-*"}, QDir::Files)) {
                QFile::remove(shm.filePath(segment));
            }
        }
    }

    quint16 port() const { return m_port; }
    // The proxy's URL, with user:password@ when credentials are given.
    QString url(const QString& credentials = QString()) const
    {
        return QStringLiteral("http://") + (credentials.isEmpty() ? QString() : credentials + '@') +
            QStringLiteral("127.0.0.1:%1").arg(m_port);
    }

    struct TLoggedRequest
    {
        QString result; // TCP_MISS, TCP_MEM_HIT, TCP_REFRESH_UNMODIFIED, ...
        int status = 0;
        QString url;
    };

    // The requests answered so far whose URL contains part, in order.
    QList<TLoggedRequest> requests(const QString& part = QString()) const
    {
        QList<TLoggedRequest> result;
        for (const QByteArray& line : readFile(m_folder.path() + "/access.log").split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 3 && QString::fromUtf8(fields[2]).contains(part)) {
                result.append({QString::fromUtf8(fields[0]), fields[1].toInt(), QString::fromUtf8(fields[2])});
            }
        }
        return result;
    }

private:
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_folder;
    QProcess m_process;
    QStringList m_hostNames;
    QString m_user;
    QString m_password;
    QString m_service;
    quint16 m_port = 0;
};

} // namespace korvane::test
