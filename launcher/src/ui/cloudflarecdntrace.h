#pragma once

#include "shared/milliseconds.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace shared {
class TDownloadPool;
}

namespace korvane::launcher {

// Fetches, once, the CDN's key=value trace document through the application
// pool, for the one-line diagnostic of the download-error dialog. A failed
// fetch may be started again; a finished one is kept.
class TCloudflareCdnTrace : public QObject
{
    Q_OBJECT
public:
    class TDiagnosticTraceOutput
    {
    public:
        TDiagnosticTraceOutput() = default;
        explicit TDiagnosticTraceOutput(const QString& trace);

        QString fl() const { return m_fl; }
        QString ts() const { return m_ts; }
        QString colo() const { return m_colo; }
        QString ip() const { return m_ip; }
        QString diagnosticSummary() const;

    private:
        QString m_fl;
        QString m_ts;
        QString m_colo;
        QString m_ip;
    };

    TCloudflareCdnTrace(QUrl traceUrl, std::shared_ptr<shared::TDownloadPool> downloadPool, int retries,
                        shared::TMilliseconds timeout);

    void startReceivingTraceOutput();
    const TDiagnosticTraceOutput& traceOutput() const { return m_traceOutput; }
    bool isFinished() const { return m_finished; }
    bool isFailed() const { return m_failed; }
    bool isInProgress() const { return m_inProgress; }

signals:
    // failed is true when no trace could be obtained.
    void diagnosticsTraceReceived(bool failed);

public slots:
    void onDownloadSuccess(QUrl url, const QByteArray& data);
    void onDownloadFailed(QUrl url, QNetworkReply::NetworkError error, QString errorString);

private:
    QUrl m_traceUrl;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    int m_retries;
    shared::TMilliseconds m_timeout;
    TDiagnosticTraceOutput m_traceOutput;
    bool m_finished = false;
    bool m_failed = false;
    bool m_inProgress = false;
};

} // namespace korvane::launcher
