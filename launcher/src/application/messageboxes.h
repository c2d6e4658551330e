#pragma once

#include <functional>

class QAbstractButton;
class QMessageBox;

namespace korvane::launcher {

// Every message box of the application controller goes through here, so that a
// test can answer the boxes in-process instead of a user: the answerer sees the
// box (title, text, buttons) and returns the button to press, or null to close
// the box without pressing one.
class TMessageBoxes
{
public:
    using TAnswerer = std::function<QAbstractButton*(QMessageBox& box)>;

    // An empty answerer restores the normal behaviour (the user answers).
    static void setAnswerer(TAnswerer answerer);

    // Shows the box modally and returns the button pressed (null when the box
    // was closed otherwise).
    static QAbstractButton* execModal(QMessageBox& box);
    // Shows the box without blocking; its finished and buttonClicked signals
    // report the answer. The box deletes itself when closed.
    static void showNonModal(QMessageBox* box);

private:
    static TAnswerer& answerer();
};

} // namespace korvane::launcher
