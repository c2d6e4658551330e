/*
 * Defines the name given to an adapter when none could be read.
 */
#include "systemsurvey.h"

namespace systemsurvey {

const QString TGPUInformation::DEVICE_NOT_FOUND = QStringLiteral("not found");

} // namespace systemsurvey
