/*
 * Parses a plain-text trace of key=value lines and runs one asynchronous fetch of it through a
 * shared download pool. The constructor connects the pool's success and failure signals.
 * startReceivingTraceOutput submits the URL. The slots keep only replies for that URL, store the
 * parsed fields and report the outcome through diagnosticsTraceReceived. Three flags hold the
 * state: a success sets finished, which blocks every later start, while a failure clears
 * in-progress so the fetch can be started again.
 */
#include "cloudflarecdntrace.h"

#include "shared/downloadpool.h"

namespace korvane::launcher {

TCloudflareCdnTrace::TDiagnosticTraceOutput::TDiagnosticTraceOutput(const QString& trace)
{
    const QStringList lines = trace.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // A line such as "a=b=c" splits into three parts, and a line like "ts=" has an empty side;
        // both are skipped.
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty()) {
            continue;
        }
        // Keys are matched as written (no trimming), values trimmed.
        const QString& key = parts.at(0);
        const QString value = parts.at(1).trimmed();
        // A key seen twice keeps its last value, and keys other than these four are dropped.
        if (key.compare(QLatin1String("fl"), Qt::CaseInsensitive) == 0) {
            m_fl = value;
        } else if (key.compare(QLatin1String("ts"), Qt::CaseInsensitive) == 0) {
            m_ts = value;
        } else if (key.compare(QLatin1String("colo"), Qt::CaseInsensitive) == 0) {
            m_colo = value;
        } else if (key.compare(QLatin1String("ip"), Qt::CaseInsensitive) == 0) {
            m_ip = value;
        }
    }
}

QString TCloudflareCdnTrace::TDiagnosticTraceOutput::diagnosticSummary() const
{
    // A field the trace lacked prints as an empty string, for example "FL: , TS: 123, ...".
    return QStringLiteral("FL: %1, TS: %2, COLO: %3, IP: %4").arg(m_fl).arg(m_ts).arg(m_colo).arg(m_ip);
}

TCloudflareCdnTrace::TCloudflareCdnTrace(QUrl traceUrl, std::shared_ptr<shared::TDownloadPool> downloadPool,
                                         int retries, shared::TMilliseconds timeout)
    : m_traceUrl(std::move(traceUrl)),
      m_pDownloadPool(std::move(downloadPool)),
      m_retries(retries),
      m_timeout(timeout)
{
    if (m_pDownloadPool) {
        // The pool is shared, so both slots hear every reply it delivers; each slot therefore
        // checks the URL first.
        connect(m_pDownloadPool.get(), &shared::TDownloadPool::success, this, &TCloudflareCdnTrace::onDownloadSuccess);
        connect(m_pDownloadPool.get(), &shared::TDownloadPool::failed, this, &TCloudflareCdnTrace::onDownloadFailed);
    }
}

void TCloudflareCdnTrace::startReceivingTraceOutput()
{
    // A finished trace is kept, and a running fetch is not submitted twice.
    if (m_finished || m_inProgress) {
        return;
    }
    // With no valid URL or no pool, the failure is emitted synchronously, before this call
    // returns, so a receiver connected afterwards never hears it.
    if (!m_traceUrl.isValid() || !m_pDownloadPool) {
        m_failed = true;
        m_inProgress = false;
        emit diagnosticsTraceReceived(true);
        return;
    }
    m_failed = false;
    m_inProgress = true;
    m_pDownloadPool->Submit(m_traceUrl, m_retries, m_timeout);
}

void TCloudflareCdnTrace::onDownloadSuccess(QUrl url, const QByteArray& data)
{
    // Replies for other URLs submitted to the same pool pass through untouched.
    if (url != m_traceUrl) {
        return;
    }
    m_traceOutput = TDiagnosticTraceOutput(QString::fromUtf8(data));
    m_finished = true;
    m_failed = false;
    m_inProgress = false;
    emit diagnosticsTraceReceived(false);
}

void TCloudflareCdnTrace::onDownloadFailed(QUrl url, QNetworkReply::NetworkError, QString)
{
    if (url != m_traceUrl) {
        return;
    }
    m_finished = false;
    m_inProgress = false;
    m_failed = true;
    emit diagnosticsTraceReceived(true);
}

} // namespace korvane::launcher
