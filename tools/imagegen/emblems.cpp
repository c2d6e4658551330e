// The game's crest and lettering: package logos, the wait splashes, the maker's mark.
#include "artwork.h"

#include <QRadialGradient>

#include <cmath>

namespace imagegen {

namespace {

// The top runs from the corners, 8% down, to a point at the middle of the top edge; the sides
// bulge out and then curve in to meet at the bottom centre. paintCrest uses it for the rim and,
// with an inset rect, for the inner field.
QPainterPath shieldPath(const QRectF& r)
{
    QPainterPath shield;
    const double w = r.width();
    const double h = r.height();
    shield.moveTo(r.left(), r.top() + h * 0.08);
    shield.quadTo(r.left() + w * 0.25, r.top() + h * 0.10, r.center().x(), r.top());
    shield.quadTo(r.right() - w * 0.25, r.top() + h * 0.10, r.right(), r.top() + h * 0.08);
    shield.cubicTo(r.right(), r.top() + h * 0.55, r.right() - w * 0.18, r.top() + h * 0.80, r.center().x(), r.bottom());
    shield.cubicTo(r.left() + w * 0.18, r.top() + h * 0.80, r.left(), r.top() + h * 0.55, r.left(), r.top() + h * 0.08);
    shield.closeSubpath();
    return shield;
}

struct TVariantStyle
{
    // metalLight and metalDark colour the crest's rim and guard and the wordmark's lettering.
    QColor metalLight;
    QColor metalDark;
    QString ribbon; // empty: no ribbon
    QColor ribbonColour;
};

// Any other name, including QT, falls through to plain gold with an empty ribbon; the invalid
// QColor() there goes unused because packageLogo skips paintRibbon for an empty ribbon.
TVariantStyle variantStyle(const QString& variant)
{
    if (variant == QLatin1String("Classic")) {
        return {QColor(0xD8, 0xD4, 0xC8), QColor(0x6A, 0x66, 0x5E), QStringLiteral("CLASSIC"),
                QColor(0x6B, 0x4A, 0x2A)};
    }
    if (variant == QLatin1String("Preview")) {
        return {colour::GOLD_LIGHT, colour::GOLD_DARK, QStringLiteral("PREVIEW"), QColor(0x1E, 0x6E, 0x78)};
    }
    if (variant == QLatin1String("Beta")) {
        return {colour::GOLD_LIGHT, colour::GOLD_DARK, QStringLiteral("BETA"), QColor(0xB0, 0x5A, 0x12)};
    }
    if (variant == QLatin1String("Test")) {
        return {colour::GOLD_LIGHT, colour::GOLD_DARK, QStringLiteral("TEST"), QColor(0x7A, 0x1E, 0x3A)};
    }
    return {colour::GOLD_LIGHT, colour::GOLD_DARK, QString(), QColor()};
}

void paintRibbon(QPainter& painter, const QPointF& centre, double width, const QString& text, const QColor& cloth)
{
    // The band is 15 pixels high, centred on centre. Each tail starts 3 pixels below the band top
    // and reaches 12 pixels out, with a notch at 7. The tails are drawn first in darker cloth, so
    // the band covers their inner ends.
    const double h = 15;
    const QRectF band(centre.x() - width / 2, centre.y() - h / 2, width, h);
    QPainterPath tails;
    // side is -1 for the left tail and +1 for the right, mirroring one shape by the sign of the x
    // offsets.
    for (int side : {-1, 1}) {
        const double edge = side < 0 ? band.left() : band.right();
        tails.moveTo(edge, band.top() + 3);
        tails.lineTo(edge + side * 12, band.top() + 3);
        tails.lineTo(edge + side * 7, band.center().y() + 1.5);
        tails.lineTo(edge + side * 12, band.bottom() + 3);
        tails.lineTo(edge, band.bottom() + 3);
        tails.closeSubpath();
    }
    painter.setPen(QPen(QColor(0x10, 0x0A, 0x04), 1));
    painter.setBrush(cloth.darker(160));
    painter.drawPath(tails);
    QLinearGradient fill(band.topLeft(), band.bottomLeft());
    fill.setColorAt(0.0, cloth.lighter(135));
    fill.setColorAt(1.0, cloth.darker(115));
    painter.setBrush(fill);
    painter.drawRect(band);
    painter.setPen(QPen(colour::GOLD, 0.8));
    painter.drawLine(band.topLeft() + QPointF(0, 1.5), band.topRight() + QPointF(0, 1.5));
    painter.drawLine(band.bottomLeft() - QPointF(0, 1.5), band.bottomRight() - QPointF(0, 1.5));

    // Bold 10-pixel letters with 2.2 extra spacing, drawn 1 pixel down in translucent black as a
    // shadow and then in cream.
    const QPainterPath label =
        textPath(text, QStringLiteral("Liberation Sans"), 10, QFont::Bold, 2.2, band.center() + QPointF(0.5, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 140));
    painter.drawPath(label.translated(0, 1));
    painter.setBrush(QColor(0xF6, 0xEE, 0xD2));
    painter.drawPath(label);
}

// "KORVANE" over a ruled "ONLINE".
void paintWordmark(QPainter& painter, const QPointF& centre, double scale, const QColor& light, const QColor& dark)
{
    // int() truncates the scaled font sizes: scale 0.9 gives 25 pixels for the name and 9 for
    // ONLINE.
    const QPainterPath name = textPath(QStringLiteral("KORVANE"), QStringLiteral("Liberation Serif"), int(28 * scale),
                                       QFont::Bold, 2.0 * scale, centre);
    paintEngraved(painter, name, light, dark, 2.0 * scale);

    // Every offset here is multiplied by scale so the wordmark keeps its proportions at any size.
    const QPointF below = centre + QPointF(0, 21 * scale);
    const QPainterPath online = textPath(QStringLiteral("ONLINE"), QStringLiteral("Liberation Sans"), int(10 * scale),
                                         QFont::Bold, 5.0 * scale, below);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawPath(online.translated(0, 1));
    painter.setBrush(colour::TEXT);
    painter.drawPath(online);
    // The rules are placed from the text's actual bounds, so they stay 6 scaled pixels clear of
    // the letters whatever the font draws; each is 34 pixels long at scale 1 and fades out at its
    // outer end.
    const QRectF bounds = online.boundingRect();
    QLinearGradient ruleLeft(bounds.left() - 40 * scale, 0, bounds.left() - 6 * scale, 0);
    ruleLeft.setColorAt(0.0, QColor(0, 0, 0, 0));
    ruleLeft.setColorAt(1.0, light);
    painter.setPen(QPen(QBrush(ruleLeft), 1));
    painter.drawLine(QPointF(bounds.left() - 40 * scale, below.y()), QPointF(bounds.left() - 6 * scale, below.y()));
    QLinearGradient ruleRight(bounds.right() + 6 * scale, 0, bounds.right() + 40 * scale, 0);
    ruleRight.setColorAt(0.0, light);
    ruleRight.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setPen(QPen(QBrush(ruleRight), 1));
    painter.drawLine(QPointF(bounds.right() + 6 * scale, below.y()), QPointF(bounds.right() + 40 * scale, below.y()));
}

void paintCard(QPainter& painter, const QRectF& rect)
{
    // Insets of 0.5, 3 and 5.5 with radii 8, 6 and 4 keep the three outlines roughly concentric at
    // the corners.
    QLinearGradient field(rect.topLeft(), rect.bottomLeft());
    field.setColorAt(0.0, QColor(0x18, 0x1A, 0x30));
    field.setColorAt(1.0, QColor(0x07, 0x07, 0x0E));
    painter.setPen(QPen(QColor(0x05, 0x04, 0x02), 1));
    painter.setBrush(field);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(QPen(colour::GOLD_DARK, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(3, 3, -3, -3), 6, 6);
    painter.setPen(QPen(colour::GOLD, 0.8));
    painter.drawRoundedRect(rect.adjusted(5.5, 5.5, -5.5, -5.5), 4, 4);
}

// Two arrows running round centre: the launcher renewing itself.
void paintRenewalRing(QPainter& painter, const QPointF& centre, double radius)
{
    // save and restore leave the caller's pen and brush as they were.
    painter.save();
    painter.setPen(QPen(colour::GOLD_LIGHT, 3.2, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    for (int half = 0; half < 2; ++half) {
        // Arcs of 140 degrees start at 20 and 200 degrees; drawArc takes sixteenths of a degree,
        // hence the factor 16. Each head sits at its arc's end, 160 or 340 degrees.
        const double start = 20 + half * 180;
        painter.drawArc(circle, int(start * 16), int(140 * 16));
        const double end = (start + 140) * M_PI / 180.0;
        const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end)); // direction of travel (counter-clockwise)
        const QPointF outward(std::cos(end), -std::sin(end));
        QPainterPath head;
        head.moveTo(tip + along * 7);
        head.lineTo(tip + outward * 5.5);
        head.lineTo(tip - outward * 5.5);
        head.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour::GOLD_LIGHT);
        painter.drawPath(head);
        // Pen and brush are set back for the next arc, since the head was filled without a pen.
        painter.setPen(QPen(colour::GOLD_LIGHT, 3.2, Qt::SolidLine, Qt::FlatCap));
        painter.setBrush(Qt::NoBrush);
    }
    painter.restore();
}

// Rays of light behind the crest: the gate to the game opening.
void paintRays(QPainter& painter, const QPointF& centre, double radius)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    QRadialGradient light(centre, radius);
    light.setColorAt(0.0, QColor(0xFF, 0xE2, 0x9A, 200));
    light.setColorAt(0.4, QColor(0xF0, 0xA8, 0x48, 90));
    light.setColorAt(1.0, QColor(0xF0, 0xA8, 0x48, 0));
    // Sixteen rays every 22.5 degrees alternate between wide (0.11 radians each side) and narrow
    // (0.06), all sharing one radial gradient so they fade with distance.
    for (int i = 0; i < 16; ++i) {
        const double a = i * M_PI / 8;
        const double spread = (i % 2 ? 0.06 : 0.11);
        QPainterPath ray;
        ray.moveTo(centre);
        ray.lineTo(centre + QPointF(std::cos(a - spread), std::sin(a - spread)) * radius);
        ray.lineTo(centre + QPointF(std::cos(a + spread), std::sin(a + spread)) * radius);
        ray.closeSubpath();
        painter.setBrush(light);
        painter.drawPath(ray);
    }
    painter.setBrush(light);
    // A disc at 45% of the radius fills the centre where the rays meet.
    painter.drawEllipse(centre, radius * 0.45, radius * 0.45);
    painter.restore();
}

} // namespace

void paintCrest(QPainter& painter, const QRectF& rect, const QColor& metalLight, const QColor& metalDark)
{
    // save and restore here undo the clip path, pen and brushes this function sets.
    painter.save();
    const QPainterPath shield = shieldPath(rect);
    // The shadow comes first so the rim covers all but its soft edge.
    paintShadow(painter, shield, QColor(0, 0, 0, 170), 4);

    // A diagonal gradient with a second light stop at 75% gives the rim another glint instead of
    // one plain fade.
    QLinearGradient rim(rect.topLeft(), rect.bottomRight());
    rim.setColorAt(0.0, metalLight);
    rim.setColorAt(0.5, metalDark);
    rim.setColorAt(0.75, metalLight.darker(115));
    rim.setColorAt(1.0, metalDark.darker(130));
    painter.setPen(QPen(QColor(0x12, 0x0C, 0x04), 1.2));
    painter.setBrush(rim);
    painter.drawPath(shield);

    // The field is the same shape, inset by 8.5% of the width at the sides, 10% more at the top
    // and 30% more at the bottom; for the 68 x 80 package crest that is about 5.8, 6.4 and 7.5
    // pixels.
    const double inset = rect.width() * 0.085;
    const QPainterPath field = shieldPath(rect.adjusted(inset, inset * 1.1, -inset, -inset * 1.3));
    QRadialGradient night(rect.center() - QPointF(0, rect.height() * 0.15), rect.width() * 0.6);
    night.setColorAt(0.0, QColor(0x2C, 0x34, 0x6A));
    night.setColorAt(1.0, QColor(0x0A, 0x0C, 0x1E));
    painter.setPen(QPen(QColor(0x0A, 0x06, 0x02), 1));
    painter.setBrush(night);
    painter.drawPath(field);

    // Crescent.
    painter.setClipPath(field);
    const QPointF moon = rect.center() - QPointF(0, rect.height() * 0.12);
    const double r = rect.width() * 0.27;
    QPainterPath crescent;
    crescent.addEllipse(moon, r, r);
    QPainterPath bite;
    // The bite is a smaller circle shifted right and up; subtracting it leaves a crescent open
    // toward the upper right.
    bite.addEllipse(moon + QPointF(r * 0.42, -r * 0.22), r * 0.86, r * 0.86);
    crescent = crescent.subtracted(bite);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xE6, 0xC8));
    painter.drawPath(crescent);
    painter.setClipping(false);

    // Sword, point down.
    const double cx = rect.center().x();
    const double bladeTop = rect.top() + rect.height() * 0.20;
    // The blade runs from 20% below the top to 12% above the bottom, its point tapering over three
    // half-widths.
    const double bladeBottom = rect.bottom() - rect.height() * 0.12;
    const double bladeHalf = rect.width() * 0.045;
    QPainterPath blade;
    blade.moveTo(cx - bladeHalf, bladeTop);
    blade.lineTo(cx + bladeHalf, bladeTop);
    blade.lineTo(cx + bladeHalf, bladeBottom - bladeHalf * 3);
    blade.lineTo(cx, bladeBottom);
    blade.lineTo(cx - bladeHalf, bladeBottom - bladeHalf * 3);
    blade.closeSubpath();
    QLinearGradient steel(cx - bladeHalf, 0, cx + bladeHalf, 0);
    steel.setColorAt(0.0, QColor(0xF4, 0xF6, 0xFA));
    steel.setColorAt(0.5, QColor(0xB8, 0xBE, 0xCA));
    // Stops at 0.5 and 0.51 give a hard light-to-dark break down the middle, the blade's ridge.
    steel.setColorAt(0.51, QColor(0x7E, 0x84, 0x92));
    steel.setColorAt(1.0, QColor(0xA4, 0xAA, 0xB6));
    painter.setPen(QPen(QColor(0x10, 0x10, 0x18), 0.9));
    painter.setBrush(steel);
    painter.drawPath(blade);

    // The guard's curves use fixed pixel offsets, so its thickness stays the same on large and
    // small crests.
    const double guardY = bladeTop + rect.height() * 0.02;
    const double guardHalf = rect.width() * 0.24;
    QPainterPath guard;
    guard.moveTo(cx - guardHalf, guardY - 1);
    guard.quadTo(cx, guardY - 5, cx + guardHalf, guardY - 1);
    guard.lineTo(cx + guardHalf, guardY + 3);
    guard.quadTo(cx, guardY + 1, cx - guardHalf, guardY + 3);
    guard.closeSubpath();
    QLinearGradient gold(0, guardY - 5, 0, guardY + 3);
    gold.setColorAt(0.0, metalLight);
    gold.setColorAt(1.0, metalDark);
    painter.setBrush(gold);
    painter.drawPath(guard);
    const double gripTop = rect.top() + rect.height() * 0.06;
    painter.setBrush(QColor(0x3A, 0x24, 0x14));
    // The grip ends 3 pixels above guardY, and the pommel, centred on gripTop and drawn after it,
    // covers its top end.
    painter.drawRect(QRectF(cx - bladeHalf * 0.8, gripTop, bladeHalf * 1.6, guardY - gripTop - 3));
    painter.setBrush(gold);
    painter.drawEllipse(QPointF(cx, gripTop), bladeHalf * 1.5, bladeHalf * 1.5);
    painter.restore();
}

QImage packageLogo(const QString& variant)
{
    // The size of the package logo label.
    QImage image = transparentCanvas(196, 152);
    QPainter painter;
    beginPainting(painter, image);
    const TVariantStyle style = variantStyle(variant);
    // Centred on x=98, the crest spans y 4 to 84; the ribbon at y=78 is drawn after it, across its
    // lower part.
    paintCrest(painter, QRectF(98 - 34, 4, 68, 80), style.metalLight, style.metalDark);
    if (!style.ribbon.isEmpty()) {
        paintRibbon(painter, QPointF(98, 78), 74, style.ribbon, style.ribbonColour);
    }
    // The wordmark takes the variant's metal colours, so a variant's style reaches the lettering
    // too.
    paintWordmark(painter, QPointF(98, 110), 1.0, style.metalLight, style.metalDark);
    painter.end();
    return image;
}

QImage splashImage(const QString& kind)
{
    QImage image = transparentCanvas(196, 152);
    QPainter painter;
    beginPainting(painter, image);
    paintCard(painter, QRectF(0, 0, 196, 152));
    const QRectF crest(98 - 25, 16, 50, 60);
    // Rays go before the crest so they lie behind it, and the ring goes after so it lies on top;
    // any other kind gets only the card, crest and wordmark.
    if (kind == QLatin1String("Launching")) {
        paintRays(painter, crest.center(), 62);
    }
    paintCrest(painter, crest, colour::GOLD_LIGHT, colour::GOLD_DARK);
    if (kind == QLatin1String("Updating")) {
        // Radius 41 exceeds the crest's half-height of 30, so the ring circles it without crossing
        // it.
        paintRenewalRing(painter, crest.center() + QPointF(0, 1), 41);
    }
    paintWordmark(painter, QPointF(98, 102), 0.9, colour::GOLD_LIGHT, colour::GOLD_DARK);
    painter.end();
    return image;
}

QImage makerLogo()
{
    // The maker's mark: a hexagon with a bridge across it, and the name.
    QImage image = transparentCanvas(132, 34);
    QPainter painter;
    beginPainting(painter, image);
    const QPointF centre(16, 17);
    QPainterPath hexagon;
    for (int i = 0; i < 6; ++i) {
        // Starting at 30 degrees and stepping by 60 gives a hexagon of radius 14 around (16, 17),
        // with points at top and bottom and flat vertical sides.
        const double a = M_PI / 6 + i * M_PI / 3;
        const QPointF corner = centre + QPointF(std::cos(a), std::sin(a)) * 14;
        i == 0 ? hexagon.moveTo(corner) : hexagon.lineTo(corner);
    }
    hexagon.closeSubpath();
    paintShadow(painter, hexagon, QColor(0, 0, 0, 150), 2);
    painter.setPen(QPen(colour::GOLD, 1.6));
    painter.setBrush(QColor(0x10, 0x10, 0x18, 220));
    painter.drawPath(hexagon);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour::TEXT);
    // Two 3.2-pixel pillars stand 7 pixels either side of centre, and the arched bridge spans
    // between their inner edges.
    painter.drawRect(QRectF(centre.x() - 7, centre.y() - 8, 3.2, 16));
    painter.drawRect(QRectF(centre.x() + 3.8, centre.y() - 8, 3.2, 16));
    QPainterPath bridge;
    bridge.moveTo(centre.x() - 4, centre.y() + 1.5);
    bridge.quadTo(centre.x(), centre.y() - 4.5, centre.x() + 4, centre.y() + 1.5);
    bridge.lineTo(centre.x() + 4, centre.y() + 4);
    bridge.quadTo(centre.x(), centre.y() - 1.5, centre.x() - 4, centre.y() + 4);
    bridge.closeSubpath();
    painter.setBrush(colour::GOLD_LIGHT);
    painter.drawPath(bridge);

    // The name is centred at x=83, right of the hexagon, which ends near x=28, and is shadowed
    // like the other lettering.
    const QPainterPath name =
        textPath(QStringLiteral("HALVRIN"), QStringLiteral("Liberation Sans"), 15, QFont::Bold, 3.2, QPointF(83, 17));
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawPath(name.translated(0.8, 1.2));
    painter.setBrush(colour::TEXT);
    painter.drawPath(name);
    painter.end();
    return image;
}

} // namespace imagegen
