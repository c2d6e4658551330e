#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

class QThread;

namespace korvane::test {

class TestHttpConnection;
class TestHttpConnectionHandler;

// One scripted answer. The body is sent after `delayBeforeHeadersMs`; when
// `stallAfterBytes` is set, the server pauses `stallMs` after that many body
// bytes; when `closeAfterBytes` is set, it closes the connection after that many
// body bytes although the announced Content-Length is the whole body, and with
// `reset` it ends the connection with a reset (RST) instead of an orderly close.
// When `streamBytes` is set, the server announces no length and sends the body
// over and over until that many bytes went out (a reply that does not end),
// then keeps the connection open without sending more. When `dripIntervalMs` is
// set, it sends the body one byte per interval. With `chunked`, the body goes in
// HTTP chunks (Transfer-Encoding: chunked) instead of with a length; a streamed
// one then never sends its last chunk.
struct TestHttpResponse
{
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayBeforeHeadersMs = 0;
    qint64 stallAfterBytes = -1;
    int stallMs = 0;
    qint64 closeAfterBytes = -1;
    bool reset = false;
    qint64 streamBytes = -1;
    int dripIntervalMs = 0;
    bool chunked = false;

    static TestHttpResponse ok(const QByteArray& body);
    static TestHttpResponse withStatus(int code, const QByteArray& body = {});
    TestHttpResponse& withHeader(const QByteArray& name, const QByteArray& value);
};

struct TestHttpRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QString path; // decoded path without the query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // First header of that name (case-insensitive), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// A certificate and its key for a TLS test server: made with the openssl tool
// for the given DNS name only, valid for a day. isNull() when that failed.
struct TestTlsIdentity
{
    QSslCertificate certificate;
    QSslKey key;

    static TestTlsIdentity selfSigned(const QString& dnsName);
    bool isNull() const { return certificate.isNull() || key.isNull(); }
};

// An HTTP/1.1 server on 127.0.0.1 (free port) running in its own thread, so a
// test may block its main thread while the server keeps answering. Paths without
// a script get 404. Given a TLS identity it speaks HTTPS with it.
//
//     TestHttpServer server;
//     server.setResponse("/file", TestHttpResponse::ok("data"));
//     server.setResponses("/flaky", {TestHttpResponse::withStatus(500), TestHttpResponse::ok("x")});
//     download(server.url("/file"));
//     QCOMPARE(server.requestCount("/file"), 1);
//     QCOMPARE(server.requests("/file").first().header("Host"), QByteArray("127.0.0.1:...."));
class TestHttpServer
{
public:
    TestHttpServer();
    explicit TestHttpServer(const TestTlsIdentity& tls);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    quint16 port() const { return m_port.load(std::memory_order_acquire); }
    QUrl url(const QString& pathAndQuery) const;

    // Every request to the path gets this answer. A path with a query answers
    // only that exact target (as sent), before a script of its plain path.
    void setResponse(const QString& path, const TestHttpResponse& response);
    // The n-th request gets the n-th answer; the last one repeats.
    void setResponses(const QString& path, const QList<TestHttpResponse>& responses);

    int requestCount(const QString& path) const;
    int totalRequestCount() const;
    QList<TestHttpRequest> requests(const QString& path) const;
    // Connections accepted so far (keep-alive reuses them).
    int connectionCount() const;
    void clear();

private:
    friend class TestHttpConnection;
    friend class TestHttpConnectionHandler;

    void start();
    // Called on the server thread.
    TestHttpResponse takeResponse(const TestHttpRequest& request);
    void connectionAccepted();

    mutable QMutex m_mutex;
    QHash<QString, QList<TestHttpResponse>> m_scripts;
    QHash<QString, QList<TestHttpRequest>> m_requests;
    int m_totalRequests = 0;
    int m_connections = 0;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_stopped{false};
    std::optional<TestTlsIdentity> m_tls;
    std::unique_ptr<QThread> m_pThread;
    TestHttpConnectionHandler* m_pHandler = nullptr;
};

} // namespace korvane::test
