// Buttons, bars and panels. Their edges are sliced by the style sheets, so each
// keeps its ornament inside the slice widths and is uniform along what repeats.
#include "artwork.h"

#include <QPainterPathStroker>
#include <QtMath>

#include <cmath>

namespace imagegen {

QImage button(const QColor& top, const QColor& bottom, const QString& state)
{
    // 32 x 32; the style sheet keeps 4-pixel borders and stretches the middle.
    QImage image = transparentCanvas(32, 32);
    QPainter painter;
    beginPainting(painter, image);
    QColor upper = top;
    QColor lower = bottom;
    // Hover lightens both colours. Pressed swaps them, putting the darkened bottom colour on top
    // and the darkened top colour below so the face looks sunken. Idle uses them as given.
    if (state == QLatin1String("hover")) {
        upper = top.lighter(122);
        lower = bottom.lighter(130);
    } else if (state == QLatin1String("pressed")) {
        upper = bottom.darker(105);
        lower = top.darker(125);
    }

    // Half-pixel offsets put 1-pixel strokes on pixel centres so edges stay crisp; at scale 2 the
    // painter scales them with the canvas.
    const QRectF outer(0.5, 0.5, 31, 31);
    painter.setPen(QPen(state == QLatin1String("hover") ? colour::GOLD_LIGHT : colour::GOLD_DARK.darker(130), 1));
    QLinearGradient body(0, 0, 0, 32);
    body.setColorAt(0.0, upper);
    // Stops at 0.48 and 0.52 make a sharp change of tone at mid-height, the horizon of a metal
    // bevel, instead of one smooth blend.
    body.setColorAt(0.48, upper.darker(112));
    body.setColorAt(0.52, lower.lighter(112));
    body.setColorAt(1.0, lower);
    painter.setBrush(body);
    painter.drawRoundedRect(outer, 3.5, 3.5);

    // A gold inner rim and a light top edge give the metal bevel.
    QColor rim = colour::GOLD;
    rim.setAlpha(state == QLatin1String("pressed") ? 90 : 150);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(Qt::NoBrush);
    // The rim, the shine line and the shadow line lie within 3 pixels of the edge, inside the kept
    // borders, and the lines are straight, so stretching the middle leaves them intact.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 2.5, 2.5);
    QColor shine(255, 255, 255, state == QLatin1String("pressed") ? 25 : 70);
    painter.setPen(QPen(shine, 1));
    painter.drawLine(QPointF(3, 2.5), QPointF(29, 2.5));
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1));
    painter.drawLine(QPointF(3, 29.5), QPointF(29, 29.5));
    painter.end();
    return image;
}

QImage buttonIcon(const QString& name)
{
    QImage image = transparentCanvas(24, 24);
    QPainter painter;
    beginPainting(painter, image);
    QPainterPath glyph;
    // Each glyph is one filled path so it can be drawn twice at the end: once as an offset shadow
    // and once with the gradient.
    if (name == QLatin1String("Play")) {
        glyph.moveTo(7, 4);
        glyph.lineTo(20, 12);
        glyph.lineTo(7, 20);
        glyph.closeSubpath();
    } else if (name == QLatin1String("Download")) {
        glyph.moveTo(9.5, 3);
        glyph.lineTo(14.5, 3);
        glyph.lineTo(14.5, 10);
        glyph.lineTo(19, 10);
        glyph.lineTo(12, 17);
        glyph.lineTo(5, 10);
        glyph.lineTo(9.5, 10);
        glyph.closeSubpath();
        // The tray is a separate subpath below the arrow, whose point ends at y=17, so the two
        // never overlap under the default odd-even fill.
        glyph.addRoundedRect(QRectF(4, 18.5, 16, 2.5), 1, 1);
    } else if (name == QLatin1String("Update")) {
        // Two arrows chasing each other round a circle.
        const QPointF centre(12, 12);
        const double radius = 7;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QPainterPathStroker stroker;
        stroker.setWidth(2.6);
        stroker.setCapStyle(Qt::FlatCap);
        // Two 115-degree arcs start half a turn apart, leaving 65-degree gaps where the heads sit.
        for (double start : {40.0, 220.0}) {
            const double sweep = 115;
            QPainterPath arc;
            arc.arcMoveTo(circle, start);
            arc.arcTo(circle, start, sweep);
            // united merges each stroke and head into one outline, so overlaps are not cancelled
            // by the odd-even fill.
            glyph = glyph.united(stroker.createStroke(arc));
            const double end = qDegreesToRadians(start + sweep);
            // y is subtracted because angles run counter-clockwise while screen y grows downward;
            // for start 40 the end is at 155 degrees, about (5.66, 9.04).
            const QPointF at(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
            // along is the tangent in the arc's direction of travel, so the head points forward;
            // outward runs along the radius, giving the head a base 8.4 pixels wide across the
            // stroke.
            const QPointF along(-std::sin(end), -std::cos(end));
            const QPointF outward(std::cos(end), -std::sin(end));
            QPainterPath head;
            head.moveTo(at + along * 5);
            head.lineTo(at + outward * 4.2);
            head.lineTo(at - outward * 4.2);
            head.closeSubpath();
            glyph = glyph.united(head);
        }
    } else { // Error
        glyph.addRoundedRect(QRectF(10.2, 3.5, 3.6, 11.5), 1.8, 1.8);
        glyph.addEllipse(QPointF(12, 19), 2.2, 2.2);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 120));
    // The shadow is the glyph shifted 0.8 right and 1 down, drawn first so the face covers all but
    // its lower right edge.
    painter.drawPath(glyph.translated(0.8, 1.0));
    QLinearGradient fill(0, 3, 0, 21);
    fill.setColorAt(0.0, QColor(0xFF, 0xFB, 0xEC));
    fill.setColorAt(1.0, QColor(0xE2, 0xD6, 0xB0));
    painter.setBrush(fill);
    painter.drawPath(glyph);
    painter.end();
    return image;
}

QImage progressBarBackground()
{
    // Drawn at the bar's own size, 98 x 40.
    QImage image = transparentCanvas(98, 40);
    QPainter painter;
    beginPainting(painter, image);
    painter.setPen(QPen(colour::GOLD_DARK, 1));
    QLinearGradient groove(0, 0, 0, 40);
    groove.setColorAt(0.0, QColor(0x08, 0x09, 0x0E));
    groove.setColorAt(1.0, QColor(0x1E, 0x20, 0x2A));
    painter.setBrush(groove);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 97, 39), 3.5, 3.5);
    painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
    painter.setBrush(Qt::NoBrush);
    // A dark line inside the top edge, from 3 to 95 to clear the rounded corners, makes the groove
    // look recessed.
    painter.drawLine(QPointF(3, 1.5), QPointF(95, 1.5));
    painter.end();
    return image;
}

QImage progressBar()
{
    // Stretched to the filled part: a vertical gradient only, so any width looks right.
    QImage image = transparentCanvas(16, 36);
    QPainter painter;
    beginPainting(painter, image);
    QLinearGradient fill(0, 0, 0, 36);
    fill.setColorAt(0.0, QColor(0x7C, 0xB8, 0x3E));
    fill.setColorAt(0.45, QColor(0x4E, 0x8C, 0x22));
    fill.setColorAt(0.55, QColor(0x3C, 0x74, 0x18));
    fill.setColorAt(1.0, QColor(0x24, 0x4C, 0x0C));
    painter.fillRect(QRectF(0, 0, 16, 36), fill);
    // A light top row and a dark bottom row round the fill's edges without breaking horizontal
    // stretching.
    painter.fillRect(QRectF(0, 0, 16, 1), QColor(0xC8, 0xF0, 0x90, 150));
    painter.fillRect(QRectF(0, 35, 16, 1), QColor(0, 0, 0, 120));
    painter.end();
    return image;
}

QImage scrollBarTexture()
{
    // 6-pixel ends, a middle that repeats vertically.
    QImage image = transparentCanvas(12, 24);
    QPainter painter;
    beginPainting(painter, image);
    // The gradient runs across the width only, so every row matches and the middle repeats without
    // seams.
    QLinearGradient groove(0, 0, 12, 0);
    groove.setColorAt(0.0, QColor(0x05, 0x05, 0x08, 220));
    groove.setColorAt(0.5, QColor(0x1A, 0x1A, 0x22, 200));
    groove.setColorAt(1.0, QColor(0x05, 0x05, 0x08, 220));
    painter.setPen(QPen(QColor(0x4A, 0x3A, 0x1E), 1));
    painter.setBrush(groove);
    // The 7-pixel groove is inset 2.5 per side; its radius of 3.5 is half its width, so the
    // rounding fits in the 6-pixel end slices.
    painter.drawRoundedRect(QRectF(2.5, 0.5, 7, 23), 3.5, 3.5);
    painter.end();
    return image;
}

QImage scrollBarHandle()
{
    QImage image = transparentCanvas(12, 24);
    QPainter painter;
    beginPainting(painter, image);
    QLinearGradient metal(0, 0, 12, 0);
    metal.setColorAt(0.0, colour::GOLD_DARK);
    metal.setColorAt(0.4, colour::GOLD_LIGHT);
    metal.setColorAt(1.0, colour::GOLD_DARK);
    painter.setPen(QPen(QColor(0x2A, 0x1C, 0x08), 1));
    painter.setBrush(metal);
    // Radius 4.5 is half the 9-pixel width, so each end is a full semicircle that ends within 5
    // pixels, inside the end slices; the highlight at 40% sits left of centre.
    painter.drawRoundedRect(QRectF(1.5, 0.5, 9, 23), 4.5, 4.5);
    painter.end();
    return image;
}

QImage scrollBarArrow(bool up, bool pressed)
{
    QImage image = transparentCanvas(12, 12);
    QPainter painter;
    beginPainting(painter, image);
    QPainterPath arrow;
    if (up) {
        arrow.moveTo(6, 3);
        arrow.lineTo(10, 9);
        arrow.lineTo(2, 9);
    } else {
        arrow.moveTo(2, 3);
        arrow.lineTo(10, 3);
        arrow.lineTo(6, 9);
    }
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(0x1A, 0x12, 0x06), 1));
    // Both arrows span x 2 to 10 and y 3 to 9; pressed only lightens the fill.
    painter.setBrush(pressed ? colour::GOLD_LIGHT : colour::GOLD);
    painter.drawPath(arrow);
    painter.end();
    return image;
}

QImage dropDownArrow()
{
    // The language choice's arrow: a small parchment triangle pointing down.
    QImage image = transparentCanvas(10, 6);
    QPainter painter;
    beginPainting(painter, image);
    QPainterPath arrow;
    // Vertices sit half a pixel inside the canvas so antialiased edges are not cut off.
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(9.5, 0.5);
    arrow.lineTo(5, 5.5);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::TEXT);
    painter.drawPath(arrow);
    painter.end();
    return image;
}

QImage menuArrow()
{
    // The arrow of a context menu entry that opens a submenu.
    QImage image = transparentCanvas(6, 10);
    QPainter painter;
    beginPainting(painter, image);
    QPainterPath arrow;
    arrow.moveTo(0.5, 0.5);
    arrow.lineTo(5.5, 5);
    arrow.lineTo(0.5, 9.5);
    arrow.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::TEXT);
    painter.drawPath(arrow);
    painter.end();
    return image;
}

QImage hintBackground()
{
    // Slices 5 5 0 5, repeated: a gilded top edge over a dark translucent panel.
    QImage image = transparentCanvas(32, 32);
    QPainter painter;
    beginPainting(painter, image);
    // Without antialiasing each fillRect covers whole pixels, keeping the one-pixel rows sharp.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(0, 0, 32, 32, QColor(0x07, 0x07, 0x0D, 175));
    // Rows 0 to 4 fill the 5-pixel top slice: a dark line, three gold rows lightest in the middle,
    // and a soft shadow; the translucent rows blend with the base beneath.
    painter.fillRect(0, 0, 32, 1, QColor(0, 0, 0, 200));
    painter.fillRect(0, 1, 32, 1, colour::GOLD_DARK);
    painter.fillRect(0, 2, 32, 1, colour::GOLD);
    painter.fillRect(0, 3, 32, 1, colour::GOLD_DARK);
    painter.fillRect(0, 4, 32, 1, QColor(0, 0, 0, 120));
    for (int x = 0; x < 5; ++x) { // the sides fade into the panel
        // Alpha falls by 12 per column, 60, 48, 36, 24, 12, across the 5-pixel side slices,
        // mirrored on the right by 31 - x; the strips start below the top slice at row 5 and, with
        // no bottom slice, run to the last row.
        const int alpha = 60 - x * 12;
        painter.fillRect(x, 5, 1, 27, QColor(0, 0, 0, alpha));
        painter.fillRect(31 - x, 5, 1, 27, QColor(0, 0, 0, alpha));
    }
    painter.end();
    return image;
}

QImage packageBackground()
{
    // Slices of 16 on every side, repeated: a bronze frame with a gold inner line
    // and studs in the corners around a dark translucent field.
    const int size = 48;
    QImage image = transparentCanvas(size, size);
    QPainter painter;
    beginPainting(painter, image);
    const QRectF outer(0.5, 0.5, size - 1, size - 1);
    painter.setPen(QPen(QColor(0x0A, 0x08, 0x04), 1));
    painter.setBrush(QColor(0x2A, 0x22, 0x18, 235));
    painter.drawRoundedRect(outer, 7, 7);
    painter.setPen(QPen(colour::GOLD_DARK, 2));
    painter.setBrush(QColor(0x0C, 0x0D, 0x14, 210));
    painter.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 4, 4);
    painter.setPen(QPen(colour::GOLD, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(5.5, 5.5, size - 11, size - 11), 3, 3);

    // Each stud is a diamond of radius 3.5 on a corner of the gold line, spanning 2 to 9 pixels
    // from the edges and lying wholly within a corner slice.
    for (const QPointF corner :
         {QPointF(5.5, 5.5), QPointF(size - 5.5, 5.5), QPointF(5.5, size - 5.5), QPointF(size - 5.5, size - 5.5)}) {
        QPainterPath stud;
        stud.moveTo(corner + QPointF(0, -3.5));
        stud.lineTo(corner + QPointF(3.5, 0));
        stud.lineTo(corner + QPointF(0, 3.5));
        stud.lineTo(corner + QPointF(-3.5, 0));
        stud.closeSubpath();
        // Centred a pixel up and left, the gradient lights each stud from the upper left.
        QRadialGradient shine(corner - QPointF(1, 1), 4);
        shine.setColorAt(0.0, colour::GOLD_LIGHT);
        shine.setColorAt(1.0, colour::GOLD_DARK);
        painter.setPen(QPen(QColor(0x1A, 0x10, 0x04), 0.8));
        painter.setBrush(shine);
        painter.drawPath(stud);
    }
    painter.end();
    return image;
}

} // namespace imagegen
