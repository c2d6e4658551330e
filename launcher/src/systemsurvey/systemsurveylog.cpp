/*
 * Defines the logging category used by the survey's info and warning messages.
 */
#include "systemsurveylog.h"

Q_LOGGING_CATEGORY(lcSystemSurvey, "korvane.systemsurvey")
