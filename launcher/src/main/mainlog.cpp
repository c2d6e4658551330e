/*
 * Defines the lcMain logging category, "korvane.main", used by the launcher's startup and window
 * snapshot messages.
 */
#include "mainlog.h"

Q_LOGGING_CATEGORY(lcMain, "korvane.main")
