/*
 * Defines the logging category that the header declares for this library.
 */
#include "configurationlog.h"

Q_LOGGING_CATEGORY(lcConfiguration, "korvane.configuration")
