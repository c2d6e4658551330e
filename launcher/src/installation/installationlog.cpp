/*
 * Defines the logging category that the installation code writes under.
 */
#include "installationlog.h"

Q_LOGGING_CATEGORY(lcInstallation, "korvane.installation")
