#pragma once

#include <QLoggingCategory>

// Everything this library logs goes to this category (outside the namespaces,
// since the library's files use several), so that a run can
// silence or narrow one layer (QT_LOGGING_RULES="korvane.configuration.info=false").
Q_DECLARE_LOGGING_CATEGORY(lcConfiguration)
