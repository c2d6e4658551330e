#pragma once

#include <QString>

class QWidget;

namespace korvane::launcher::accessibletexts {

// Gives widget an accessible name and description (and, with nameIsTooltip,
// the name as its tooltip) from text ids, and remembers the ids so that retranslate can set
// them again in another language. Empty ids leave that text alone; %1 in the
// texts is replaced by argument when one is given.
void setTextIds(QWidget* widget, const char* nameId, const char* descriptionId = nullptr,
                const QString& argument = QString(), bool nameIsTooltip = true);

// Sets the texts of every widget inside root (root too) that setTextIds named.
void retranslate(QWidget* root);

} // namespace korvane::launcher::accessibletexts
