/*
 * Builds a TSystemSurvey by asking the value retriever for each part. Monitors come first, through
 * collectMonitors, which drops screens with no area. completeSystemSurvey then adds the operating
 * system, memory, CPU and adapters, and always makes sure there is at least one adapter. Both
 * halves accept a null retriever and return empty parts instead of failing.
 */
#include "systemsurveycreator.h"

#include "systemsurvey/systemsurveyvalueretriever.h"

#include <algorithm>
#include <iterator>

namespace systemsurvey {

TSystemSurveyCreator::TSystemSurveyCreator(std::shared_ptr<TSystemSurveyValueRetriever> retriever)
    : m_pRetriever(std::move(retriever))
{ }

TSystemSurvey TSystemSurveyCreator::createSystemSurvey() const
{
    return completeSystemSurvey(collectMonitors());
}

TMonitorInformationVector TSystemSurveyCreator::collectMonitors() const
{
    // With no retriever there are no screens to report; the survey is still built.
    if (!m_pRetriever) {
        return {};
    }
    return filterOutInvalidMonitors(m_pRetriever->getMonitorsInformation());
}

TSystemSurvey TSystemSurveyCreator::completeSystemSurvey(TMonitorInformationVector monitors) const
{
    if (!m_pRetriever) {
        // Without a retriever the survey has only the given monitors and the single "not found"
        // adapter.
        return TSystemSurvey(std::move(monitors), {}, 0, {}, atLeastOneAdapter({}));
    }
    // The queries run in a fixed order: operating system, memory, CPU, then adapters. On a worker
    // thread all of them run there.
    TOperatingSystemInformation operatingSystem = m_pRetriever->getOperatingSystemInformation();
    const quint64 memory = m_pRetriever->getMainMemorySize();
    TCPUInformation cpu = m_pRetriever->getCPUInformation();
    TGPUInformationVector gpus = atLeastOneAdapter(m_pRetriever->getAllGPUInformation());
    return TSystemSurvey(std::move(monitors), std::move(operatingSystem), memory, std::move(cpu), std::move(gpus));
}

TGPUInformationVector TSystemSurveyCreator::atLeastOneAdapter(TGPUInformationVector adapters)
{
    // Survey servers reject a document without adapters; a machine where none
    // can be read is reported as the platforms do when nothing names one.
    if (adapters.empty()) {
        TGPUInformation unknown;
        unknown.deviceString = TGPUInformation::DEVICE_NOT_FOUND;
        adapters.push_back(unknown);
    }
    return adapters;
}

TMonitorInformationVector TSystemSurveyCreator::filterOutInvalidMonitors(const TMonitorInformationVector& monitors)
{
    TMonitorInformationVector valid;
    // Keeps the original order. Example: screens of 1920x1080, 0x0 and 1280x1024 become two
    // screens, the first and the third.
    std::copy_if(monitors.begin(), monitors.end(), std::back_inserter(valid),
                 [](const TMonitorInformation& monitor) { return monitor.isValid(); });
    return valid;
}

} // namespace systemsurvey
