/*
 * Runs one survey upload as a QObject. submit checks the URL, builds the chain of retriever,
 * creator, converter and sender, and starts collecting. The QFutureWatcher m_collection reports
 * when the background task ends. onSurveyCollected then posts the document through the base class.
 * The base class's finished signal brings the server's answer to onUploadFinished, which only logs
 * it.
 */
#include "systemsurveyuploader.h"
#include "systemsurvey/systemsurveylog.h"

#include "shared/jsondocumenthttppostsender.h"
#include "systemsurvey/systemsurveyasjsondocumentcreator.h"
#include "systemsurvey/systemsurveycreator.h"
#include "systemsurvey/systemsurveytojsonconverter.h"
#include "systemsurvey/systemsurveyvalueretriever.h"

#include <QDebug>

#include <exception>

namespace systemsurvey {

TSystemSurveyUploader::TSystemSurveyUploader(const QUrl& url,
                                             std::shared_ptr<TSystemSurveyAsJsonDocumentCreator> documentCreator,
                                             std::shared_ptr<shared::TJsonDocumentHttpPostSender> sender,
                                             QObject* parent)
    : shared::TJsonDocumentUploaderBase(std::move(sender), parent),
      m_url(url),
      m_pDocumentCreator(std::move(documentCreator))
{
    // The watcher's finished signal is delivered to this object's thread, so the post starts on
    // the thread that created the uploader.
    connect(&m_collection, &QFutureWatcher<QJsonDocument>::finished, this, &TSystemSurveyUploader::onSurveyCollected);
    // The base class emits finished once the post has ended; the result is only logged.
    connect(this, &TJsonDocumentUploaderBase::finished, this, &TSystemSurveyUploader::onUploadFinished);
}

// The collection task keeps its own references and ends on its own; its result
// is simply dropped.
TSystemSurveyUploader::~TSystemSurveyUploader() = default;

std::unique_ptr<TSystemSurveyUploader> TSystemSurveyUploader::submit(
    const QUrl& url, std::shared_ptr<TSystemSurveyValueRetriever> retriever)
{
    // Returns nullptr, with no uploader at all, so nothing is built for a URL that could not be
    // posted to.
    if (!isUsableEndpoint(url)) {
        qCInfo(lcSystemSurvey).noquote() << "No hardware survey sent: the survey URL is not usable:" << url.toString();
        return nullptr;
    }
    if (!retriever) {
        // Without a given retriever, the one for the platform the launcher was built for is used.
        retriever = createPlatformValueRetriever();
    }
    auto documentCreator = std::make_shared<TSystemSurveyAsJsonDocumentCreator>(
        std::make_shared<TSystemSurveyCreator>(std::move(retriever)), std::make_shared<TSystemSurveyToJsonConverter>());
    auto uploader = std::make_unique<TSystemSurveyUploader>(url, std::move(documentCreator),
                                                            std::make_shared<shared::TJsonDocumentHttpPostSender>());
    // Collection starts right away, so the screens are read on the calling thread during submit.
    uploader->requestsSystemSurveyAndUploadToServer();
    return uploader;
}

bool TSystemSurveyUploader::isUsableEndpoint(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
        !url.host().isEmpty();
}

void TSystemSurveyUploader::requestsSystemSurveyAndUploadToServer()
{
    // Checked again because the public constructor accepts any URL and a null document creator.
    if (!isUsableEndpoint(m_url) || !m_pDocumentCreator) {
        qCWarning(lcSystemSurvey).noquote()
            << "No hardware survey sent: the survey URL is not usable:" << m_url.toString();
        return;
    }
    // A second request while a task runs would replace the watched future and drop the first
    // result.
    if (m_collection.isRunning()) {
        qCInfo(lcSystemSurvey) << "Hardware survey already being collected";
        return;
    }
    qCInfo(lcSystemSurvey) << "Collecting the hardware survey";
    // createInBackground reads the screens here, before it returns the future.
    m_collection.setFuture(m_pDocumentCreator->createInBackground());
}

void TSystemSurveyUploader::onSurveyCollected()
{
    QJsonDocument document;
    try {
        // result() gives back an exception thrown in the task; any std::exception is caught so
        // that the launcher goes on without a survey.
        document = m_collection.result();
    } catch (const std::exception& error) {
        // Collection is meant never to fail; if a platform query does, the
        // launcher carries on without a survey.
        qCWarning(lcSystemSurvey).noquote() << "Hardware survey could not be collected:" << error.what();
        return;
    }
    // post returns before the server answers; the answer arrives through the base class's finished
    // signal.
    post(m_url, document);
    qCInfo(lcSystemSurvey).noquote() << "Hardware survey posted to" << m_url.toString();
    // Emitted once the document is handed to the sender, before any answer from the server.
    emit surveyPosted(document);
}

void TSystemSurveyUploader::onUploadFinished(bool success)
{
    if (success) {
        qCInfo(lcSystemSurvey) << "Hardware survey accepted";
        return;
    }
    // The error code and message come from the base class's record of the failed post.
    qCWarning(lcSystemSurvey).noquote() << "Hardware survey not accepted. Error code:" << getErrorCode()
                                        << "Error message:" << getErrorMessage();
}

} // namespace systemsurvey
