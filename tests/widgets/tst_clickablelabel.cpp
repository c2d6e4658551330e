/*
 * Checks that a shared::ClickableLabel emits clicked once for each mouse press, whichever button,
 * and not for a release.
 */
#include "widgets/clickablelabel.h"

#include <QSignalSpy>
#include <QtTest>

class TestClickableLabel : public QObject
{
    Q_OBJECT
private slots:
    void reportsEveryPress();
};

void TestClickableLabel::reportsEveryPress()
{
    shared::ClickableLabel label;
    label.setText("hint");
    QSignalSpy clicked(&label, &shared::ClickableLabel::clicked);
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mouseRelease(&label, Qt::LeftButton);
    // Two presses (left, then right) give a count of two.
    QTest::mousePress(&label, Qt::RightButton);
    QCOMPARE(clicked.count(), 2);
}

QTEST_MAIN(TestClickableLabel)
#include "tst_clickablelabel.moc"
