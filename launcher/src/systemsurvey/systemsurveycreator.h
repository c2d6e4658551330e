#pragma once

#include "systemsurvey/systemsurvey.h"

#include <memory>

namespace systemsurvey {

class TSystemSurveyValueRetriever;

// Asks the value retriever in a fixed order (monitors, operating system, memory,
// processor, graphics adapters) and builds one survey.
class TSystemSurveyCreator
{
public:
    explicit TSystemSurveyCreator(std::shared_ptr<TSystemSurveyValueRetriever> retriever);
    virtual ~TSystemSurveyCreator() = default;

    // Everything on the calling thread, which must then be the GUI thread.
    virtual TSystemSurvey createSystemSurvey() const;

    // The same survey in two halves, so that only the screens are read on the GUI
    // thread and the slow rest can run on a worker.
    TMonitorInformationVector collectMonitors() const;
    TSystemSurvey completeSystemSurvey(TMonitorInformationVector monitors) const;

    static TMonitorInformationVector filterOutInvalidMonitors(const TMonitorInformationVector& monitors);
    // The adapters as read, or one "not found" adapter of 0 bytes when none could be.
    static TGPUInformationVector atLeastOneAdapter(TGPUInformationVector adapters);

private:
    std::shared_ptr<TSystemSurveyValueRetriever> m_pRetriever;
};

} // namespace systemsurvey
