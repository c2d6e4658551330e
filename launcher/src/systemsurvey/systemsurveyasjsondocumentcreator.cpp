/*
 * Joins the survey creator and the JSON converter, which both come in as shared pointers. It
 * produces the upload document either in one step on the calling thread or split across threads.
 * The split reads the screens on the calling thread, then gives a QtConcurrent task copies of both
 * pointers and the monitor list.
 */
#include "systemsurveyasjsondocumentcreator.h"

#include "systemsurvey/systemsurveycreator.h"
#include "systemsurvey/systemsurveytojsonconverter.h"

#include <QtConcurrent>

namespace systemsurvey {

TSystemSurveyAsJsonDocumentCreator::TSystemSurveyAsJsonDocumentCreator(
    std::shared_ptr<TSystemSurveyCreator> surveyCreator, std::shared_ptr<TSystemSurveyToJsonConverter> converter)
    : m_pSurveyCreator(std::move(surveyCreator)),
      m_pConverter(std::move(converter))
{ }

QJsonDocument TSystemSurveyAsJsonDocumentCreator::create() const
{
    // Runs collection and conversion one after the other. This includes reading the screens, so
    // the caller must be on the GUI thread.
    return m_pConverter->convertSystemSurveyDelegated(m_pSurveyCreator->createSystemSurvey());
}

QFuture<QJsonDocument> TSystemSurveyAsJsonDocumentCreator::createInBackground() const
{
    // Read before the task starts, because only this part must happen on the GUI thread.
    TMonitorInformationVector monitors = m_pSurveyCreator->collectMonitors();
    // The task holds its own references: it may outlive the caller.
    return QtConcurrent::run(
        [surveyCreator = m_pSurveyCreator, converter = m_pConverter, monitors = std::move(monitors)]() {
            // The conversion goes through the virtual convertSystemSurveyDelegated, so a replaced
            // converter also takes effect on the worker.
            return converter->convertSystemSurveyDelegated(surveyCreator->completeSystemSurvey(monitors));
        });
}

} // namespace systemsurvey
