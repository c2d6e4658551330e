#include "messageboxes.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace korvane::launcher {

TMessageBoxes::TAnswerer& TMessageBoxes::answerer()
{
    static TAnswerer instance;
    return instance;
}

void TMessageBoxes::setAnswerer(TAnswerer answerer)
{
    TMessageBoxes::answerer() = std::move(answerer);
}

namespace {

// Presses the button the answerer chose, or rejects the box like its close button.
void answer(QMessageBox& box, QAbstractButton* button)
{
    if (button) {
        button->click();
    } else {
        box.reject();
    }
}

} // namespace

QAbstractButton* TMessageBoxes::execModal(QMessageBox& box)
{
    if (answerer()) {
        answer(box, answerer()(box));
    } else {
        box.exec();
    }
    return box.clickedButton();
}

void TMessageBoxes::showNonModal(QMessageBox* box)
{
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    if (answerer()) {
        // Answered from the event loop, as a user would, after the caller has
        // connected to the box's signals.
        QPointer<QMessageBox> guard(box);
        QTimer::singleShot(0, box, [guard] {
            if (guard && answerer()) {
                answer(*guard, answerer()(*guard));
            }
        });
    }
}

} // namespace korvane::launcher
