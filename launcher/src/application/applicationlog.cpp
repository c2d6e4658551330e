/*
 * Defines the lcApplication logging category under the name korvane.application.
 */
#include "applicationlog.h"

Q_LOGGING_CATEGORY(lcApplication, "korvane.application")
