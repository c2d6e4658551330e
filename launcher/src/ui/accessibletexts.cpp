/*
 * Stores accessible-text ids as dynamic properties on a widget and turns them into translated text
 * through qtTrId. setTextIds records the ids, the argument and the tooltip flag, then applies them
 * at once. retranslate later walks a widget tree and applies the stored ids again, so each text
 * follows the current translation.
 */
#include "ui/accessibletexts.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace korvane::launcher::accessibletexts {

namespace {

// Names of the dynamic properties that hold each widget's ids; retranslate finds marked widgets by
// NAME_ID.
const char* const NAME_ID = "korvaneAccessibleNameId";
const char* const DESCRIPTION_ID = "korvaneAccessibleDescriptionId";
const char* const ARGUMENT = "korvaneAccessibleArgument";
const char* const NAME_IS_TOOLTIP = "korvaneAccessibleNameIsTooltip";

QString text(const QByteArray& id, const QString& argument)
{
    const QString translated = qtTrId(id.constData());
    // The argument replaces %1 only when it is non-empty and the text contains %1. Example: "Play
    // %1" with "Map" gives "Play Map"; with an empty argument it stays "Play %1".
    return argument.isEmpty() || !translated.contains(QLatin1String("%1")) ? translated : translated.arg(argument);
}

void apply(QWidget* widget)
{
    const QString argument = widget->property(ARGUMENT).toString();
    const QByteArray nameId = widget->property(NAME_ID).toByteArray();
    if (!nameId.isEmpty()) {
        const QString name = text(nameId, argument);
        widget->setAccessibleName(name);
        // The tooltip gets the same translated name, so it also changes on retranslate.
        if (widget->property(NAME_IS_TOOLTIP).toBool()) {
            widget->setToolTip(name);
        }
    }
    const QByteArray descriptionId = widget->property(DESCRIPTION_ID).toByteArray();
    if (!descriptionId.isEmpty()) {
        widget->setAccessibleDescription(text(descriptionId, argument));
    }
}

} // namespace

void setTextIds(QWidget* widget, const char* nameId, const char* descriptionId, const QString& argument,
                bool nameIsTooltip)
{
    widget->setProperty(NAME_IS_TOOLTIP, nameIsTooltip);
    // A null id is stored as an empty QByteArray. The property then still exists, so retranslate
    // visits the widget, and apply skips the empty id.
    widget->setProperty(NAME_ID, nameId ? QByteArray(nameId) : QByteArray());
    widget->setProperty(DESCRIPTION_ID, descriptionId ? QByteArray(descriptionId) : QByteArray());
    widget->setProperty(ARGUMENT, argument);
    apply(widget);
}

void retranslate(QWidget* root)
{
    // isValid is true for any widget that setTextIds has seen, even one with an empty name id.
    if (root->property(NAME_ID).isValid()) {
        apply(root);
    }
    // findChildren searches the whole subtree, not only direct children.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->property(NAME_ID).isValid()) {
            apply(widget);
        }
    }
}

} // namespace korvane::launcher::accessibletexts
