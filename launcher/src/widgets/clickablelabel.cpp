/*
 * A label that emits clicked on each mouse press, after the normal label handling.
 */
#include "widgets/clickablelabel.h"

namespace shared {

ClickableLabel::ClickableLabel(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) { }

void ClickableLabel::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

} // namespace shared
