#pragma once

#include <QFuture>
#include <QJsonDocument>

#include <memory>

namespace systemsurvey {

class TSystemSurveyCreator;
class TSystemSurveyToJsonConverter;

// Collects a survey and converts it to the document that is uploaded.
class TSystemSurveyAsJsonDocumentCreator
{
public:
    TSystemSurveyAsJsonDocumentCreator(std::shared_ptr<TSystemSurveyCreator> surveyCreator,
                                       std::shared_ptr<TSystemSurveyToJsonConverter> converter);
    virtual ~TSystemSurveyAsJsonDocumentCreator() = default;

    // Collects on the calling thread.
    virtual QJsonDocument create() const;

    // Reads the screens now (call on the GUI thread) and collects and converts the
    // rest on Qt's global thread pool, so that slow platform queries never hold
    // up the window.
    QFuture<QJsonDocument> createInBackground() const;

private:
    std::shared_ptr<TSystemSurveyCreator> m_pSurveyCreator;
    std::shared_ptr<TSystemSurveyToJsonConverter> m_pConverter;
};

} // namespace systemsurvey
