// Round badges for the social bar and the about icon. The glyphs are our own
// simple shapes that hint at each network; no network's own mark is drawn.
#include "artwork.h"

#include <QPainterPathStroker>
#include <QRadialGradient>

namespace imagegen {

namespace {

// Fills a disc with a radial gradient whose focus sits up and left of the centre (0.3 and 0.4 of
// the radius), so the badge is lightest towards its top left. It then draws a thin dark
// translucent rim and a gold ring inset by 1.2, the width of its pen. For the 28-unit icon, with
// centre 14 and radius 13.5, the disc spans 0.5 to 27.5.
void paintBadge(QPainter& painter, const QPointF& centre, double radius)
{
    QRadialGradient field(centre - QPointF(radius * 0.3, radius * 0.4), radius * 1.3);
    field.setColorAt(0.0, QColor(0x2A, 0x2C, 0x40));
    field.setColorAt(1.0, QColor(0x0A, 0x0A, 0x12));
    painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
    painter.setBrush(field);
    painter.drawEllipse(centre, radius, radius);
    painter.setPen(QPen(colour::GOLD, 1.2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, radius - 1.2, radius - 1.2);
}

// Glyph coordinates are in the 28x28 logical space of socialIcon. The rounded body is united with
// the tail triangle, then three dots are subtracted so they become holes that show the badge. The
// dots sit at y 12.75, the body's vertical middle: 7.5 + 10.5 / 2.
QPainterPath speechBubble()
{
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(6.5, 7.5, 15, 10.5), 4, 4);
    QPainterPath tail;
    tail.moveTo(9, 17);
    tail.lineTo(8, 21.5);
    tail.lineTo(13.5, 17);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    for (double x : {10.5, 14.0, 17.5}) {
        QPainterPath dot;
        dot.addEllipse(QPointF(x, 12.75), 1.3, 1.3);
        bubble = bubble.subtracted(dot);
    }
    return bubble;
}

// The triangle spans y 8.5 to 19.5, so its vertical middle is 14, the centre of the badge.
QPainterPath playTriangle()
{
    QPainterPath triangle;
    triangle.moveTo(11, 8.5);
    triangle.lineTo(20, 14);
    triangle.lineTo(11, 19.5);
    triangle.closeSubpath();
    return triangle;
}

// Two companions side by side.
QPainterPath companions()
{
    // The two heads and two bodies overlap between x 13 and 15.5. Uniting the pieces into one
    // outline keeps the overlap from being filled twice, which would darken it under a translucent
    // brush.
    QPainterPath people;
    people.addEllipse(QPointF(11, 10.5), 2.6, 2.6);
    people.addEllipse(QPointF(17.5, 10.5), 2.6, 2.6);
    QPainterPath shoulders;
    shoulders.addRoundedRect(QRectF(6.5, 14.5, 9, 6.5), 3.5, 3.5);
    people = people.united(shoulders);
    QPainterPath other;
    other.addRoundedRect(QRectF(13, 14.5, 9, 6.5), 3.5, 3.5);
    return people.united(other);
}

// A quill: a feather, not a bird.
QPainterPath quill()
{
    // Builds the vane from two cubic curves meeting at the tip (21.5, 5.5). It then cuts a 1-wide
    // stroke along the shaft and two short notches, each 2.6 long towards the left, out of the
    // vane. The width and cap change only after those cuts, so the nib alone is stroked 1.6 wide
    // with round ends and united back.
    QPainterPath vane;
    vane.moveTo(8.5, 19.5);
    vane.cubicTo(8.5, 12.5, 13.5, 7.5, 21.5, 5.5);
    vane.cubicTo(20.5, 12.5, 15.5, 18, 8.5, 19.5);
    vane.closeSubpath();
    QPainterPathStroker stroker;
    stroker.setWidth(1.0);
    QPainterPath shaft(QPointF(9.5, 18.5));
    shaft.lineTo(18.5, 9);
    vane = vane.subtracted(stroker.createStroke(shaft));
    for (const QPointF& notch : {QPointF(16.3, 15.2), QPointF(12.6, 10.6)}) {
        QPainterPath cut(notch);
        cut.lineTo(notch + QPointF(-2.6, 0.4));
        vane = vane.subtracted(stroker.createStroke(cut));
    }
    stroker.setWidth(1.6);
    stroker.setCapStyle(Qt::RoundCap);
    QPainterPath nib(QPointF(6.5, 22));
    nib.lineTo(10, 18);
    return vane.united(stroker.createStroke(nib));
}

// A box camera with its lens and viewfinder.
QPainterPath camera()
{
    // After the viewfinder is joined to the body, a lens hole of radius 3.6 is cut out and a glass
    // disc of radius 2.0 is added back at the same centre. This leaves a clear ring 1.6 wide
    // around the glass.
    QPainterPath body;
    body.addRoundedRect(QRectF(6.5, 10, 15, 10.5), 2, 2);
    QPainterPath finder;
    finder.addRoundedRect(QRectF(9, 7.5, 5, 3.5), 1, 1);
    body = body.united(finder);
    QPainterPath lens;
    lens.addEllipse(QPointF(15.5, 15.25), 3.6, 3.6);
    body = body.subtracted(lens);
    QPainterPath glass;
    glass.addEllipse(QPointF(15.5, 15.25), 2.0, 2.0);
    return body.united(glass);
}

} // namespace

// The name must match exactly, case included; any other name, including an empty one, gets the
// camera. The glyph is painted twice, first as a translucent black copy shifted by (0.6, 0.8),
// then in the text colour over it, so the first copy shows only as a shadow below and to the
// right.
QImage socialIcon(const QString& network)
{
    // At artwork scale 2 this is 56x56 pixels, but the image's device pixel ratio keeps painter
    // coordinates in the 28-unit space the glyphs use.
    QImage image = transparentCanvas(28, 28);
    QPainter painter;
    beginPainting(painter, image);
    paintBadge(painter, QPointF(14, 14), 13.5);
    QPainterPath glyph;
    if (network == QLatin1String("Discord")) {
        glyph = speechBubble();
    } else if (network == QLatin1String("YouTube")) {
        glyph = playTriangle();
    } else if (network == QLatin1String("Facebook")) {
        glyph = companions();
    } else if (network == QLatin1String("Twitter")) {
        glyph = quill();
    } else {
        glyph = camera();
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawPath(glyph.translated(0.6, 0.8));
    painter.setBrush(colour::TEXT);
    painter.drawPath(glyph);
    // Ending the painter before the return finishes all drawing into the image before it leaves
    // the function.
    painter.end();
    return image;
}

// Uses the same badge at 20 units with radius 9.5. The dot and the stem (8.7 + 2.6 / 2 = 10) are
// both centred on x 10.
QImage infoIcon()
{
    QImage image = transparentCanvas(20, 20);
    QPainter painter;
    beginPainting(painter, image);
    paintBadge(painter, QPointF(10, 10), 9.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::TEXT);
    painter.drawEllipse(QPointF(10, 6), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(8.7, 8.6, 2.6, 6.6), 1, 1);
    painter.end();
    return image;
}

} // namespace imagegen
