/*
 * Chooses, at compile time, which value retriever the survey uses. On macOS or Linux it returns
 * that platform's subclass. Any other platform gets the base retriever, which fills in only the
 * screens, the CPUID facts and the product name.
 */
#include "systemsurvey/systemsurveyvalueretriever.h"

#include <QtGlobal>

#if defined(Q_OS_MACOS)
#include "systemsurvey/macsystemsurveyvalueretriever.h"
#elif defined(Q_OS_LINUX)
#include "systemsurvey/linuxsystemsurveyvalueretriever.h"
#endif

namespace systemsurvey {

std::shared_ptr<TSystemSurveyValueRetriever> createPlatformValueRetriever()
{
#if defined(Q_OS_MACOS)
    return std::make_shared<TMacSystemSurveyValueRetriever>();
#elif defined(Q_OS_LINUX)
    return std::make_shared<TLinuxSystemSurveyValueRetriever>();
#else
    // On other platforms, memory, processor counts, clock speed and adapters stay at their unknown
    // values.
    return std::make_shared<TSystemSurveyValueRetriever>();
#endif
}

} // namespace systemsurvey
