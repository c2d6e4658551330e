#pragma once

#include "shared/jsondocumentuploaderbase.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QUrl>

#include <memory>

namespace shared {
class TJsonDocumentHttpPostSender;
}

namespace systemsurvey {

class TSystemSurveyAsJsonDocumentCreator;
class TSystemSurveyValueRetriever;

// Collects the hardware survey and posts it once to the survey endpoint. The
// screens are read on the calling (GUI) thread, everything else on a worker;
// the document is posted when collection ends. The server's verdict is only
// logged: nothing is retried and the user is not told.
//
//     // after the launcher configuration has loaded, on the GUI thread:
//     m_pSurveyUploader = systemsurvey::TSystemSurveyUploader::submit(configuration.hardwareSurveyUrl());
//
// Keep the returned uploader alive until the upload has finished (in practice:
// as long as the application runs). Destroying it earlier is safe; the document
// is then not posted.
class TSystemSurveyUploader : public shared::TJsonDocumentUploaderBase
{
    Q_OBJECT
public:
    TSystemSurveyUploader(const QUrl& url, std::shared_ptr<TSystemSurveyAsJsonDocumentCreator> documentCreator,
                          std::shared_ptr<shared::TJsonDocumentHttpPostSender> sender, QObject* parent = nullptr);
    ~TSystemSurveyUploader() override;

    // Builds the whole chain (this platform's value retriever unless one is
    // given, a survey creator, the converter, a new sender) and starts the
    // upload. An endpoint that is not an absolute http(s) URL sends nothing
    // and gives no uploader.
    static std::unique_ptr<TSystemSurveyUploader> submit(
        const QUrl& url, std::shared_ptr<TSystemSurveyValueRetriever> retriever = nullptr);

    // Absolute http or https URL with a host.
    static bool isUsableEndpoint(const QUrl& url);

    // Starts collection; the document is posted when it is complete. A call
    // while a collection is still running is ignored.
    virtual void requestsSystemSurveyAndUploadToServer();

signals:
    // The document has been handed to the sender.
    void surveyPosted(QJsonDocument document);

private slots:
    void onSurveyCollected();
    void onUploadFinished(bool success);

private:
    QUrl m_url;
    std::shared_ptr<TSystemSurveyAsJsonDocumentCreator> m_pDocumentCreator;
    QFutureWatcher<QJsonDocument> m_collection;
};

} // namespace systemsurvey
