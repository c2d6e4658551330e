/*
 * Defines the logging category under which the interface code logs its messages.
 */
#include "uilog.h"

Q_LOGGING_CATEGORY(lcUi, "korvane.ui")
