// Every text of the window is readable in every language and situation: each
// visible label, button, check box, progress bar and drop-down shows its whole
// text inside its widget, no widget sticks out of its parent, and no two
// visible siblings cover each other unless the design layers them.

#include "testsupport.h"
#include "windowscenes.h"

#include "ui/hinttile.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

using korvane::test::TWindowScene;

namespace {

// Names a widget in fault messages: its class, then "#" and the object name when one is set, then
// its shown text, simplified and quoted. For example, a QLabel named "title" showing "Play" gives
// QLabel#title "Play". Widgets of other classes, or with empty text, give the name alone.
QString describe(const QWidget* widget)
{
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    } else if (const auto* bar = qobject_cast<const QProgressBar*>(widget)) {
        text = bar->text();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        text = combo->currentText();
    }
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) {
        name += QLatin1Char('#') + widget->objectName();
    }
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text.simplified());
}

// Written as width x height, e.g. 120x30, to match the "needs …, has …" messages.
QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The room a text needs, written in font, wrapped at width when wrap is set.
QSize textExtent(const QString& text, const QFont& font, bool richText, bool wrap, int width)
{
    // Rich text is laid out the way a label does it, by a QTextDocument; with the margin at 0 only
    // the text itself is measured. A text width of -1 turns wrapping off. idealWidth is the widest
    // laid-out line, and ceil rounds a fractional 80.3 pixels up to 81 so nothing is
    // under-counted.
    if (richText) {
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setHtml(text);
        document.setTextWidth(wrap ? width : -1);
        return QSize(int(std::ceil(document.idealWidth())), int(std::ceil(document.size().height())));
    }
    // Plain text is measured in a rectangle 1 << 20 pixels high, and as wide when not wrapping, so
    // only the wrap width can bound it. A word longer than the wrap width cannot be broken, and
    // then the width returned exceeds width.
    const QFontMetrics metrics(font);
    const int flags = Qt::TextShowMnemonic | (wrap ? Qt::TextWordWrap : 0);
    return metrics.boundingRect(QRect(0, 0, wrap ? width : 1 << 20, 1 << 20), flags, text).size();
}

// Where the widget draws its text, and the text; an empty text needs no room.
struct TTextPlace
{
    // Empty means nothing to measure; checkText skips the widget.
    QString text;
    // In the widget's own coordinates: the rectangle its style gives for the text, not the whole
    // widget.
    QRect area;
    bool richText = false;
    bool wrap = false;
};

// Fills a style option as the widget's own painting would, then asks its style for the rectangle
// where the text goes. Only labels, check boxes, push buttons, progress bars and combo boxes are
// handled; any other widget, including other kinds of button, keeps an empty text and is not
// measured.
TTextPlace textPlace(const QWidget* widget)
{
    TTextPlace place;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        place.text = label->text();
        place.area =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        // AutoText counts as rich when Qt::mightBeRichText says so, the same test QLabel applies
        // to its own text.
        place.richText = label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        place.wrap = label->wordWrap();
    } else if (const auto* checkBox = qobject_cast<const QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(checkBox);
        option.text = checkBox->text();
        place.text = checkBox->text();
        place.area = checkBox->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, checkBox);
    } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        place.text = button->text();
        place.area = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // An icon takes room at the left of the contents: its width plus a 4 pixel gap, so a 16
        // pixel icon moves the left edge by 20.
        if (!button->icon().isNull()) {
            place.area.setLeft(place.area.left() + button->iconSize().width() + 4);
        }
    } else if (const auto* bar = qobject_cast<const QProgressBar*>(widget)) {
        QStyleOptionProgressBar option;
        option.initFrom(bar);
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.progress = bar->value();
        option.text = bar->text();
        option.textVisible = bar->isTextVisible();
        // A hidden progress text needs no room, so it is left empty.
        place.text = bar->isTextVisible() ? bar->text() : QString();
        place.area = bar->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, bar);
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        option.editable = combo->isEditable();
        place.text = combo->currentText();
        place.area = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    }
    return place;
}

// The wrap width is the area's width, so a wrapped text fits in width unless one word is too long;
// it then fails on height when the lines run past the bottom. For example, the sentence wrapped at
// 80 pixels needs several lines, and a label one line high reports "needs …, has …".
void checkText(const QWidget* widget, QStringList& faults)
{
    const TTextPlace place = textPlace(widget);
    if (place.text.isEmpty()) {
        return;
    }
    const QSize needed = textExtent(place.text, widget->font(), place.richText, place.wrap, place.area.width());
    if (needed.width() > place.area.width() || needed.height() > place.area.height()) {
        faults.append(
            QStringLiteral("%1 needs %2, has %3").arg(describe(widget), sizeText(needed), sizeText(place.area.size())));
    }
    // A text shortened with an ellipsis is cut as well, whatever room is left.
    const QString whole = widget->toolTip();
    // Counts as shortened when the shown text ends in "…" (U+2026) and the tooltip is longer and
    // begins with the shown text minus that character. "Start the game…" with the full sentence as
    // tooltip matches.
    if (place.text.endsWith(QChar(0x2026)) && whole.size() > place.text.size() &&
        whole.startsWith(place.text.chopped(1))) {
        faults.append(QStringLiteral("%1 is shortened").arg(describe(widget)));
    }
}

// Drawn on top of each other on purpose: the hint tiles share their slanted
// seams (their masks keep them apart), and a tile lays its text over its picture.
bool layeredByDesign(const QWidget* first, const QWidget* second)
{
    // Siblings share this parent, so checking only the first one's parent covers both children of
    // a hint tile.
    const QWidget* parent = first->parentWidget();
    return qobject_cast<const korvane::launcher::THintTile*>(parent) ||
        (qobject_cast<const korvane::launcher::THintTile*>(first) &&
         qobject_cast<const korvane::launcher::THintTile*>(second));
}

// May reach past its parent: scrolled content, and a hint picture, which is a
// little wider than its masked tile.
bool mayStickOut(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    // Content whose parent is a scroll area's viewport; the static_cast runs only after
    // qobject_cast has confirmed the type.
    if (parent && qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) &&
        static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport() == parent) {
        return true;
    }
    return qobject_cast<const korvane::launcher::THintTile*>(parent) != nullptr;
}

// The package grid scrolls by whole rows: what it holds is either wholly in
// view or wholly out of it, never cut by the view's edge.
void checkScrolledContent(const QWidget* widget, QStringList& faults)
{
    // Only scroll areas are examined; any other widget returns at once.
    const auto* area = qobject_cast<const QAbstractScrollArea*>(widget);
    if (!area) {
        return;
    }
    const QWidget* viewport = area->viewport();
    // Looks two levels down: each visible widget in the viewport, then each visible widget inside
    // that. The item's origin is mapped into viewport coordinates.
    for (const QObject* object : viewport->children()) {
        const auto* content = qobject_cast<const QWidget*>(object);
        if (!content || !content->isVisibleTo(viewport)) {
            continue;
        }
        for (const QObject* part : content->children()) {
            const auto* item = qobject_cast<const QWidget*>(part);
            if (!item || !item->isVisibleTo(viewport)) {
                continue;
            }
            const QRect inView(item->mapTo(viewport, QPoint(0, 0)), item->size());
            // A fault only when the item is partly in view. One wholly outside the viewport is
            // accepted: for a viewport 400 high, an item at y 380 and 60 high is cut, while one at
            // y 420 is not.
            if (inView.intersects(viewport->rect()) && !viewport->rect().contains(inView)) {
                faults.append(QStringLiteral("%1 is cut by the edge of %2").arg(describe(item), describe(widget)));
            }
        }
    }
}

// Walks the tree depth first from parent and appends every fault it finds.
void checkChildren(const QWidget* parent, QStringList& faults)
{
    QList<const QWidget*> shown;
    for (const QObject* object : parent->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        // Separate windows, such as dialogs, are skipped; their own layoutFaults call covers them.
        // So are children that would stay hidden with parent shown.
        if (!child || child->isWindow() || !child->isVisibleTo(parent)) {
            continue;
        }
        // Geometry is in the parent's coordinates, so it must lie inside parent->rect(), which
        // starts at 0, 0.
        if (!mayStickOut(child) && !parent->rect().contains(child->geometry())) {
            faults.append(QStringLiteral("%1 at %2+%3+%4 reaches out of %5 (%6)")
                              .arg(describe(child), sizeText(child->size()))
                              .arg(child->x())
                              .arg(child->y())
                              .arg(describe(parent), sizeText(parent->size())));
        }
        // Each child is compared only with the siblings before it, so each overlapping pair is
        // reported once.
        for (const QWidget* other : shown) {
            if (child->geometry().intersects(other->geometry()) && !layeredByDesign(child, other)) {
                faults.append(QStringLiteral("%1 overlaps %2").arg(describe(child), describe(other)));
            }
        }
        shown.append(child);
        checkText(child, faults);
        checkScrolledContent(child, faults);
        checkChildren(child, faults);
    }
}

// Everything that is wrong with what a window shows.
QStringList layoutFaults(const QWidget* window)
{
    QStringList faults;
    // The window's own text is checked first, since checkChildren checks only descendants.
    checkText(window, faults);
    checkChildren(window, faults);
    return faults;
}

} // namespace

class LayoutFitTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The temporary home must exist before user settings are redirected into it, and that
        // happens before anything reads them.
        QVERIFY(m_home.isValid());
        korvane::test::isolateUserSettings(m_home);
        QCoreApplication::setOrganizationName(QStringLiteral("Halvrin"));
        QCoreApplication::setApplicationName(QStringLiteral("KorvaneOnlineLauncherTest"));
        if (korvane::test::localOperatingSystemName().isEmpty()) {
            QSKIP("No build code for this machine");
        }
    }

    // The checks themselves, on small widgets whose faults are known.
    void findsFaults_data()
    {
        // fault is a piece of text expected somewhere in the joined faults.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("fault"); // empty: none
        QTest::newRow("label with room") << "fitting label"
                                         << "";
        QTest::newRow("label too narrow") << "narrow label"
                                          << "needs";
        QTest::newRow("wrapped label with a word too long") << "long word"
                                                            << "needs";
        QTest::newRow("wrapped label too low") << "low wrapped label"
                                               << "needs";
        QTest::newRow("check box too narrow") << "narrow check box"
                                              << "needs";
        QTest::newRow("text shortened with an ellipsis") << "elided"
                                                         << "shortened";
        QTest::newRow("child wider than its parent") << "sticking out"
                                                     << "reaches out";
        QTest::newRow("siblings on each other") << "overlap"
                                                << "overlaps";
    }

    void findsFaults()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, fault);
        QWidget host;
        // A 300x200 host: the "sticking out" label at x 250 and 100 wide ends at 350.
        host.resize(300, 200);
        const QString sentence = QStringLiteral("Start the game after the update has finished");
        if (fixture == "fitting label" || fixture == "narrow label") {
            auto* label = new QLabel(sentence, &host);
            label->adjustSize();
            // adjustSize gives the label exactly the room its text needs; taking 8 pixels off
            // makes the width the only fault.
            label->resize(fixture == "narrow label" ? label->width() - 8 : label->width(), label->height());
        } else if (fixture == "long word" || fixture == "low wrapped label") {
            auto* label =
                new QLabel(fixture == "long word" ? QStringLiteral("Aktualisierungsvorgang") : sentence, &host);
            label->setWordWrap(true);
            // The long word gets 100 pixels of height, so only its width can fail. The sentence
            // gets one line's height, so only its height can fail.
            label->setGeometry(0, 0, 80, fixture == "long word" ? 100 : label->fontMetrics().height());
        } else if (fixture == "narrow check box") {
            auto* box = new QCheckBox(sentence, &host);
            box->setGeometry(0, 0, 120, 30);
        } else if (fixture == "elided") {
            auto* label = new QLabel(QStringLiteral("Start the game…"), &host);
            label->setToolTip(sentence);
            // Sized to fit, so only the ellipsis check can report it.
            label->adjustSize();
        } else if (fixture == "sticking out") {
            auto* label = new QLabel(QStringLiteral("x"), &host);
            label->setGeometry(250, 0, 100, 20);
        } else if (fixture == "overlap") {
            (new QLabel(QStringLiteral("a"), &host))->setGeometry(0, 0, 50, 20);
            (new QLabel(QStringLiteral("b"), &host))->setGeometry(40, 10, 50, 20);
        }
        host.show();
        const QStringList faults = layoutFaults(&host);
        // Empty expected fault requires no faults at all; otherwise the expected text only has to
        // appear among them.
        if (fault.isEmpty()) {
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        } else {
            QVERIFY2(faults.join('\n').contains(fault), qPrintable(faults.join('\n')));
        }
    }

    void everyStateFitsInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("state");
        // One row per supported language and window state, named by language code and state name;
        // the state travels as its index into windowStates().
        for (const shared::TLanguage& language : shared::SUPPORTED_LANGUAGES) {
            const auto& states = korvane::test::windowStates();
            for (int state = 0; state < int(states.size()); ++state) {
                QTest::addRow("%s %s", qPrintable(language.code), states[state].name) << language.code << state;
            }
        }
    }

    // The window and its boxes as the player sees them: shown, laid out, with
    // the texts of the chosen language.
    void everyStateFitsInEveryLanguage()
    {
        QFETCH(QString, language);
        QFETCH(int, state);
        // The scene loads the chosen language's texts from the built Resources folder before the
        // window is shown and put into the state.
        const korvane::test::TWindowState& situation = korvane::test::windowStates()[state];
        TWindowScene scene(language, korvane::test::binaryPath(QStringLiteral("Resources")), situation.withPackages,
                           QString::fromLatin1(situation.builtIn));
        scene.window->show();
        situation.enter(scene);
        korvane::test::settle();
        // Guards against measuring the fallback texts when the language did not load.
        QCOMPARE(scene.translations->currentLanguage(), language);

        QStringList faults = layoutFaults(scene.window.get());
        // Dialogs are separate windows that checkChildren skips, so each is checked on its own.
        for (const QWidget* dialog : korvane::test::sceneDialogs(scene)) {
            faults += layoutFaults(dialog);
        }
        // The leading newline starts the first fault on its own line in the failure output.
        QVERIFY2(faults.isEmpty(), qPrintable(QLatin1Char('\n') + faults.join(QLatin1Char('\n'))));
    }

private:
    // Holds the redirected user settings for every test of this run.
    QTemporaryDir m_home;
};

QTEST_MAIN(LayoutFitTest)
#include "tst_layoutfit.moc"
