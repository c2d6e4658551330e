/*
 * Defines the logging category used by the shared launcher code.
 */
#include "sharedlog.h"

Q_LOGGING_CATEGORY(lcShared, "korvane.shared")
