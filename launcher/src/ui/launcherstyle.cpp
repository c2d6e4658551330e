/*
 * Rewrites style sheets so that border-image slice widths match the density of the image Qt loads.
 * imageDensity maps the widget's pixel ratio (or the application's, without a widget) to 1 or 2,
 * styleForScreen passes that density on, and borderImagesAtDensity returns density 1 unchanged but
 * otherwise multiplies every number after a border-image url, copying all other text as it is.
 */
#include "ui/launcherstyle.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

namespace korvane::launcher {

int imageDensity(const QWidget* widget)
{
    // Qt looks for "@Nx" down from the ratio rounded up; the artwork has @2x.
    const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
    // A ratio of 1.25 or 1.5 gives 2, the same as 2.0.
    return ratio > 1.0 ? 2 : 1;
}

QString styleForScreen(const QString& style, const QWidget* widget)
{
    return borderImagesAtDensity(style, imageDensity(widget));
}

QString borderImagesAtDensity(const QString& style, int density)
{
    if (density == 1) {
        return style;
    }
    // "border-image: url(...) 4 4 4 4": the numbers after the address.
    static const QRegularExpression slices(QStringLiteral(R"((border-image:\s*url\([^)]*\))((?:\s+\d+)+))"));
    static const QRegularExpression number(QStringLiteral(R"(\d+)"));
    QString result;
    qsizetype copied = 0;
    // For example, "url(a.png) 6 0 6 0" at density 2 becomes "url(a.png) 12 0 12 0"; the text
    // between matches is copied from the offset held in copied.
    for (const QRegularExpressionMatch& match : slices.globalMatch(style)) {
        result += style.mid(copied, match.capturedStart(2) - copied);
        QString widths = match.captured(2);
        QString scaled;
        qsizetype from = 0;
        for (const QRegularExpressionMatch& width : number.globalMatch(widths)) {
            scaled += widths.mid(from, width.capturedStart() - from);
            scaled += QString::number(width.captured().toInt() * density);
            from = width.capturedEnd();
        }
        // Whatever follows the last number in the captured run is kept as it is.
        result += scaled + widths.mid(from);
        copied = match.capturedEnd(2);
    }
    return result + style.mid(copied);
}

} // namespace korvane::launcher
