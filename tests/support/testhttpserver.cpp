#include "testhttpserver.h"

#include <QFile>
#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

#include <sys/socket.h>

namespace korvane::test {

namespace {

// Bytes handed to a socket before waiting for it to drain; keeps memory flat
// while many large bodies are in flight.
constexpr qint64 WRITE_SLICE = 256 * 1024;
// Slices are queued only while fewer than this many bytes wait in the socket, so the queue stays
// below 1 MiB plus one 256 KiB slice; bytesWritten resumes the loop once it drains.
constexpr qint64 WRITE_HIGH_WATER = 1024 * 1024;

// Codes not listed still get a well-formed status line, e.g. 418 gives "HTTP/1.1 418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Case-insensitive, so a scripted "content-length" also stops sendHeaders from adding its own.
bool hasHeader(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name)
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&name](const auto& header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

} // namespace

TestHttpResponse TestHttpResponse::ok(const QByteArray& body)
{
    TestHttpResponse response;
    response.body = body;
    return response;
}

TestHttpResponse TestHttpResponse::withStatus(int code, const QByteArray& body)
{
    TestHttpResponse response;
    response.status = code;
    response.body = body;
    return response;
}

TestHttpResponse& TestHttpResponse::withHeader(const QByteArray& name, const QByteArray& value)
{
    headers.append(qMakePair(name, value));
    return *this;
}

// Linear search where the first match wins; later duplicates stay in headers but are not returned
// here.
QByteArray TestHttpRequest::header(const QByteArray& name) const
{
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return entry.second;
        }
    }
    return {};
}

// One accepted connection: reads requests one after the other (keep-alive) and
// writes each scripted answer in slices, honouring delays, stalls and cut-offs.
class TestHttpConnection : public QObject
{
public:
    TestHttpConnection(QTcpSocket* socket, TestHttpServer* server, QObject* parent)
        : QObject(parent),
          m_pSocket(socket),
          m_pServer(server)
    {
        // The socket becomes a child, so the deleteLater on disconnect frees both. The parent is
        // the handler, so the handler's stop() also deletes connections that are still open.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        // While an answer is in progress, input is only buffered; pipelined requests are parsed by
        // finishResponse once the current answer ends.
        m_input += m_pSocket->readAll();
        if (!m_responding) {
            processInput();
        }
    }

    void processInput()
    {
        const int headerEnd = m_input.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        // Lines keep their trailing '\r'; the trimmed() calls below remove it.
        const QList<QByteArray> lines = m_input.left(headerEnd).split('\n');
        TestHttpRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() < 2) {
            // A request line with fewer than two words drops the connection instead of answering.
            m_pSocket->abort();
            return;
        }
        request.method = requestLine.at(0);
        request.target = requestLine.at(1);
        const int queryStart = request.target.indexOf('?');
        request.path = QUrl::fromPercentEncoding(queryStart < 0 ? request.target : request.target.left(queryStart));
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0) {
                request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
            }
        }
        // A missing or non-numeric Content-Length gives 0, so the body is empty; chunked request
        // bodies are not decoded.
        const qint64 contentLength = request.header("Content-Length").toLongLong();
        // Waits for the whole body: with the blank line at index 100 and Content-Length 10, 114
        // bytes must be buffered.
        if (m_input.size() < headerEnd + 4 + contentLength) {
            return;
        }
        request.body = m_input.mid(headerEnd + 4, contentLength);
        m_input.remove(0, headerEnd + 4 + contentLength);
        m_closeAfterResponse = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
        m_headOnly = request.method == "HEAD";

        m_response = m_pServer->takeResponse(request);
        m_responding = true;
        m_sent = 0;
        m_stalled = false;
        // Blocks pump until sendHeaders runs, so a bytesWritten from an earlier answer cannot push
        // body bytes ahead of the headers during a delay.
        m_waiting = true;
        if (m_response.delayBeforeHeadersMs > 0) {
            QTimer::singleShot(m_response.delayBeforeHeadersMs, this, [this] { sendHeaders(); });
        } else {
            sendHeaders();
        }
    }

    // A streamBytes setting with an empty body falls back to an ordinary answer with
    // Content-Length 0.
    bool streaming() const { return m_response.streamBytes >= 0 && !m_response.body.isEmpty(); }

    // Body bytes this answer sends in all.
    qint64 totalBytes() const
    {
        if (m_headOnly) {
            // A HEAD answer sends no body, yet sendHeaders still announces the full body length.
            return 0;
        }
        return streaming() ? m_response.streamBytes : m_response.body.size();
    }

    void sendHeaders()
    {
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(m_response.status) + ' ' + reasonPhrase(m_response.status) + "\r\n";
        // A streamed body has no length: it lasts until the connection closes.
        if (m_response.chunked) {
            // Chunked takes precedence over streaming, so a chunked stream keeps the connection
            // alive and never ends. A scripted Content-Length is sent as given, which is how
            // closeAfterBytes announces the whole body.
            head += "Transfer-Encoding: chunked\r\n";
        } else if (streaming()) {
            m_closeAfterResponse = true;
        } else if (!hasHeader(m_response.headers, "Content-Length")) {
            head += "Content-Length: " + QByteArray::number(m_response.body.size()) + "\r\n";
        }
        for (const auto& header : m_response.headers) {
            head += header.first + ": " + header.second + "\r\n";
        }
        head += m_closeAfterResponse ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        head += "\r\n";
        m_pSocket->write(head);
        m_waiting = false;
        // Body sending starts here, now that m_waiting is cleared.
        pump();
    }

    qint64 sendLimit() const
    {
        // Example: body 1000, stallAfterBytes 300, closeAfterBytes 600 gives a limit of 300 until
        // the stall has happened, then 600.
        qint64 limit = totalBytes();
        if (!m_stalled && m_response.stallAfterBytes >= 0) {
            limit = std::min(limit, m_response.stallAfterBytes);
        }
        if (m_response.closeAfterBytes >= 0) {
            limit = std::min(limit, m_response.closeAfterBytes);
        }
        return limit;
    }

    void pump()
    {
        if (!m_responding || m_waiting) {
            return;
        }
        const qint64 limit = sendLimit();
        if (m_response.dripIntervalMs > 0 && m_sent < limit) {
            // One byte per call; while the timer runs, m_waiting makes bytesWritten calls return
            // early. After the last byte within the limit, control falls through to the checks
            // below.
            writeBody(1);
            if (m_sent < limit) {
                m_waiting = true;
                QTimer::singleShot(m_response.dripIntervalMs, this, [this] {
                    m_waiting = false;
                    pump();
                });
                return;
            }
        }
        // A peer that went away ends the answer: writing on would spin through
        // the rest of a streamed body on a dead socket, keeping this thread from
        // every other connection.
        if (m_pSocket->state() != QAbstractSocket::ConnectedState) {
            m_responding = false;
            return;
        }
        while (m_sent < limit && m_pSocket->bytesToWrite() < WRITE_HIGH_WATER &&
               m_pSocket->state() == QAbstractSocket::ConnectedState) {
            writeBody(std::min(WRITE_SLICE, limit - m_sent));
        }
        if (m_pSocket->state() != QAbstractSocket::ConnectedState) {
            m_responding = false;
            return;
        }
        if (m_sent < limit) {
            return; // bytesWritten calls again
        }
        // The cut-off applies only before the end of the body; a closeAfterBytes at or beyond the
        // total ends the answer normally.
        if (m_response.closeAfterBytes >= 0 && m_sent >= m_response.closeAfterBytes && m_sent < totalBytes()) {
            m_responding = false;
            if (m_response.reset) {
                resetConnection();
            } else {
                m_pSocket->disconnectFromHost();
            }
            return;
        }
        if (streaming() && m_sent >= totalBytes()) {
            // m_responding stays true, so later input is only buffered and no further request on
            // this connection is answered.
            m_waiting = true; // holds the connection: the reply never ends
            return;
        }
        // The stall triggers only when exactly stallAfterBytes have gone out; flush hands the
        // queued bytes to the kernel so the peer really has them during the pause. A negative
        // stallMs is clamped to 0.
        if (!m_stalled && m_response.stallAfterBytes >= 0 && m_sent == m_response.stallAfterBytes &&
            m_sent < totalBytes()) {
            m_stalled = true;
            m_waiting = true;
            m_pSocket->flush();
            QTimer::singleShot(std::max(0, m_response.stallMs), this, [this] {
                m_waiting = false;
                pump();
            });
            return;
        }
        finishResponse();
    }

    // Sends what is queued, then closes with a zero linger time, which makes the
    // kernel answer with a reset instead of the orderly end of the stream.
    void resetConnection()
    {
        m_pSocket->flush();
        const struct linger immediately
        {
            // Linger switched on with a time of zero seconds.
            1, 0
        };
        ::setsockopt(int(m_pSocket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
        m_pSocket->abort();
    }

    // The next count bytes of the body; a streamed body starts over at its end.
    void writeBody(qint64 count)
    {
        // Example: a 10-byte body, m_sent 8, count 5 writes 2 bytes from offset 8, then 3 from
        // offset 0. In chunked mode each piece becomes its own hex-sized chunk.
        const qint64 bodySize = m_response.body.size();
        while (count > 0 && bodySize > 0) {
            const qint64 offset = m_sent % bodySize;
            const qint64 part = std::min(count, bodySize - offset);
            if (m_response.chunked) {
                m_pSocket->write(QByteArray::number(part, 16) + "\r\n");
            }
            m_pSocket->write(m_response.body.constData() + offset, part);
            if (m_response.chunked) {
                m_pSocket->write("\r\n");
            }
            m_sent += part;
            count -= part;
        }
    }

    void finishResponse()
    {
        if (m_response.chunked && !m_headOnly) {
            // The terminating zero-length chunk; it is skipped for HEAD, which sent no chunks.
            m_pSocket->write("0\r\n\r\n");
        }
        m_responding = false;
        // Resets to defaults, so no stall, cut-off or stream settings carry over to the next
        // request.
        m_response = {};
        if (m_closeAfterResponse) {
            m_pSocket->disconnectFromHost();
            return;
        }
        if (!m_input.isEmpty()) {
            // Answers a request that arrived while this one was being sent.
            processInput();
        }
    }

    QTcpSocket* m_pSocket;
    TestHttpServer* m_pServer;
    QByteArray m_input;
    TestHttpResponse m_response;
    // Body bytes only, without chunk framing; writeBody also uses it as the position in a
    // repeating body.
    qint64 m_sent = 0;
    bool m_responding = false;
    // Set before the headers are sent, while a drip or stall timer runs, and after a streamed body
    // is done; pump does nothing while it is set.
    bool m_waiting = false;
    // Ensures the stall happens once per answer; sendLimit stops capping at stallAfterBytes once
    // it is set.
    bool m_stalled = false;
    bool m_closeAfterResponse = false;
    bool m_headOnly = false;
};

// Lives in the server thread and owns the listening socket and the connections.
class TestHttpConnectionHandler : public QObject
{
public:
    explicit TestHttpConnectionHandler(TestHttpServer* server) : m_pServer(server) { }

    // Runs on the server thread and returns the bound port, or 0 when listening fails.
    quint16 start()
    {
        if (m_pServer->m_tls) {
            auto* sslServer = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(m_pServer->m_tls->certificate);
            configuration.setPrivateKey(m_pServer->m_tls->key);
            configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
            sslServer->setSslConfiguration(configuration);
            m_pTcpServer = sslServer;
        } else {
            m_pTcpServer = new QTcpServer(this);
        }
        m_pTcpServer->setMaxPendingConnections(1024);
        // Drains every pending socket and counts it before it is wrapped.
        const auto acceptPending = [this] {
            while (QTcpSocket* socket = m_pTcpServer->nextPendingConnection()) {
                m_pServer->connectionAccepted();
                new TestHttpConnection(socket, m_pServer, this);
            }
        };
        connect(m_pTcpServer, &QTcpServer::newConnection, this, acceptPending);
        // A TLS connection becomes pending only once its handshake is done.
        connect(m_pTcpServer, &QTcpServer::pendingConnectionAvailable, this, acceptPending);
        // Port 0 lets the system pick a free port.
        if (!m_pTcpServer->listen(QHostAddress::LocalHost, 0)) {
            return 0;
        }
        return m_pTcpServer->serverPort();
    }

    void stop()
    {
        // Works on a copy because deleting children changes the live child list. The copy holds
        // the listener and every connection.
        const auto children = this->children();
        qDeleteAll(children);
    }

private:
    TestHttpServer* m_pServer;
    QTcpServer* m_pTcpServer = nullptr;
};

// On any failure the identity is returned with null members, so isNull() is true. The temporary
// folder is removed only after both files have been read.
TestTlsIdentity TestTlsIdentity::selfSigned(const QString& dnsName)
{
    TestTlsIdentity identity;
    QTemporaryDir directory;
    if (!directory.isValid()) {
        return identity;
    }
    const QString keyPath = directory.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = directory.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + dnsName, QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=DNS:") + dnsName, QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        return identity;
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) {
        return identity;
    }
    // Ec matches the "-newkey ec" key that openssl was asked to make.
    identity.key = QSslKey(keyFile.readAll(), QSsl::Ec);
    identity.certificate = QSslCertificate(certificateFile.readAll());
    return identity;
}

TestHttpServer::TestHttpServer(const TestTlsIdentity& tls) : m_tls(tls), m_pThread(std::make_unique<QThread>())
{
    start();
}

// Throws std::runtime_error from start() if no port could be bound.
TestHttpServer::TestHttpServer() : m_pThread(std::make_unique<QThread>())
{
    start();
}

void TestHttpServer::start()
{
    // The handler is created without a parent on the calling thread and then moved, so its QObject
    // children are created in the server thread.
    m_pHandler = new TestHttpConnectionHandler(this);
    m_pHandler->moveToThread(m_pThread.get());
    m_pThread->start();
    // The port and the end of stop() cross threads through atomics rather than
    // only through the blocking call: Qt's own locks are invisible to
    // ThreadSanitizer, the atomics are not.
    QMetaObject::invokeMethod(
        m_pHandler, [this] { m_port.store(m_pHandler->start(), std::memory_order_release); },
        Qt::BlockingQueuedConnection);
    // A port of 0 means listen failed; the thread is still running when the exception is thrown.
    if (m_port.load(std::memory_order_acquire) == 0) {
        throw std::runtime_error("test HTTP server could not listen on 127.0.0.1");
    }
}

TestHttpServer::~TestHttpServer()
{
    // The connections and listener live in the server thread, so they are deleted there, and the
    // blocking call waits for that. The handler itself is deleted only after the thread has
    // finished.
    QMetaObject::invokeMethod(
        m_pHandler,
        [this] {
            m_pHandler->stop();
            m_stopped.store(true, std::memory_order_release);
        },
        Qt::BlockingQueuedConnection);
    m_stopped.load(std::memory_order_acquire);
    m_pThread->quit();
    m_pThread->wait();
    delete m_pHandler;
}

QUrl TestHttpServer::url(const QString& pathAndQuery) const
{
    // pathAndQuery is appended as given, so it needs its leading "/".
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(pathAndQuery));
}

void TestHttpServer::setResponse(const QString& path, const TestHttpResponse& response)
{
    setResponses(path, {response});
}

void TestHttpServer::setResponses(const QString& path, const QList<TestHttpResponse>& responses)
{
    QMutexLocker locker(&m_mutex);
    // Replaces any earlier script for that key. The answer chosen is indexed by the requests
    // already recorded for the path, so a script set after two requests starts at its third
    // answer, or its last.
    m_scripts.insert(path, responses);
}

int TestHttpServer::requestCount(const QString& path) const
{
    QMutexLocker locker(&m_mutex);
    return static_cast<int>(m_requests.value(path).size());
}

int TestHttpServer::totalRequestCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_totalRequests;
}

QList<TestHttpRequest> TestHttpServer::requests(const QString& path) const
{
    QMutexLocker locker(&m_mutex);
    return m_requests.value(path);
}

int TestHttpServer::connectionCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_connections;
}

void TestHttpServer::clear()
{
    // Open connections stay open; only the scripts, the records and the counters are reset.
    QMutexLocker locker(&m_mutex);
    m_scripts.clear();
    m_requests.clear();
    m_totalRequests = 0;
    m_connections = 0;
}

TestHttpResponse TestHttpServer::takeResponse(const TestHttpRequest& request)
{
    QMutexLocker locker(&m_mutex);
    // Records every request, even those answered with 404, keyed by the decoded path.
    QList<TestHttpRequest>& seen = m_requests[request.path];
    const qsizetype index = seen.size();
    seen.append(request);
    ++m_totalRequests;
    // An exact target (with its query) wins over the plain path. Either way, the index counts
    // every request to the decoded path.
    auto script = m_scripts.constFind(QString::fromUtf8(request.target));
    if (script == m_scripts.constEnd()) {
        script = m_scripts.constFind(request.path);
    }
    if (script == m_scripts.constEnd() || script->isEmpty()) {
        return TestHttpResponse::withStatus(404, "not found");
    }
    // Example: with script [500, ok], the first request gets 500, and the second and every later
    // one get ok, since min(2, 1) is 1 for the third.
    return script->at(std::min(index, script->size() - 1));
}

void TestHttpServer::connectionAccepted()
{
    QMutexLocker locker(&m_mutex);
    ++m_connections;
}

} // namespace korvane::test
