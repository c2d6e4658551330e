// The window's backdrop: a fortress on a crag under a night sky, mountains
// fading into mist, a dark forest below where the hints and bars sit.
#include "artwork.h"

#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace imagegen {

namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

// A mountain range: overlapping peaks with jagged flanks, closed down to the
// bottom of the image.
QPainterPath ridge(TRandom& random, double baseY, double peakHeight, int peaks)
{
    // Each peak is a tent whose height falls by slope per pixel of distance from its x, and the
    // ridge takes the highest peak at each column. Example: a peak at x=400 with height 60 and
    // slope 0.5 gives 60 - 100 * 0.5 = 10 at x=300.
    struct TPeak
    {
        double x;
        double height;
        double slope;
    };
    std::vector<TPeak> summits;
    for (int i = 0; i < peaks; ++i) {
        // Centres may lie up to 40 pixels outside the image so slopes can enter from the edges;
        // heights run from 35% to 100% of peakHeight.
        summits.push_back(
            {random.between(-40, WIDTH + 40), random.between(0.35, 1.0) * peakHeight, random.between(0.35, 0.8)});
    }
    // Starting and ending on the bottom edge, 10 pixels beyond each side, turns the outline into a
    // filled mass with no seam at the borders.
    QPainterPath path(QPointF(-10, HEIGHT));
    double jag = 0;
    for (double x = -10; x <= WIDTH + 10; x += 3) {
        double height = 0;
        for (const TPeak& peak : summits) {
            height = std::max(height, peak.height - std::abs(x - peak.x) * peak.slope);
        }
        // jag is a damped random walk: each step keeps 60% of the last offset and adds up to ±1.6,
        // so it stays within ±4 (1.6 / 0.4), rough but never spiky.
        jag = jag * 0.6 + random.between(-1.6, 1.6);
        path.lineTo(x, baseY - height + jag);
    }
    path.lineTo(WIDTH + 10, HEIGHT);
    path.closeSubpath();
    return path;
}

void paintSky(QPainter& painter)
{
    QLinearGradient sky(0, 0, 0, HEIGHT);
    sky.setColorAt(0.0, QColor(0x06, 0x07, 0x10));
    sky.setColorAt(0.30, QColor(0x11, 0x14, 0x2A));
    sky.setColorAt(0.52, QColor(0x2A, 0x24, 0x42));
    sky.setColorAt(0.62, QColor(0x4A, 0x33, 0x44));
    sky.setColorAt(1.0, QColor(0x12, 0x10, 0x18));
    painter.fillRect(0, 0, WIDTH, HEIGHT, sky);

    // Last light of dusk behind the fortress.
    QRadialGradient glow(QPointF(250, 360), 380);
    glow.setColorAt(0.0, QColor(0xB0, 0x62, 0x3A, 110));
    glow.setColorAt(0.5, QColor(0x6A, 0x36, 0x40, 45));
    glow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(0, 0, WIDTH, HEIGHT, glow);

    // A fixed seed gives the same stars on every run, and since positions are logical pixels, at
    // every scale too.
    TRandom random(7);
    for (int i = 0; i < 260; ++i) {
        const double x = random.between(0, WIDTH);
        const double y = random.between(0, 330);
        // Stars stay in the top 330 pixels, and fade falls from 1 at the top to about 0.08 at
        // y=330, dimming them toward the horizon.
        const double fade = 1.0 - y / 360.0;
        // About 92% are small dots and the rest larger; the test draws one extra number per star,
        // so changing it moves every later star.
        const double size = random.next() < 0.92 ? random.between(0.5, 1.1) : random.between(1.2, 1.8);
        QColor star(0xF4, 0xEE, 0xD8);
        star.setAlphaF(std::min(1.0, random.between(0.25, 0.95) * fade));
        painter.setPen(Qt::NoPen);
        painter.setBrush(star);
        painter.drawEllipse(QPointF(x, y), size, size);
    }
}

void paintMoon(QPainter& painter)
{
    const QPointF centre(655, 205);
    QRadialGradient halo(centre, 130);
    halo.setColorAt(0.0, QColor(0xE8, 0xE2, 0xC4, 90));
    halo.setColorAt(0.35, QColor(0x9A, 0x9C, 0xB8, 35));
    halo.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(centre, 130, 130);

    // Centred 8 pixels up and left of the disc, the face gradient lights the moon from the upper
    // left; the translucent ellipses below darken it into craters.
    QRadialGradient face(centre - QPointF(8, 8), 40);
    face.setColorAt(0.0, QColor(0xF6, 0xF1, 0xDC));
    face.setColorAt(1.0, QColor(0xC9, 0xC3, 0xA8));
    painter.setBrush(face);
    painter.drawEllipse(centre, 30, 30);
    painter.setBrush(QColor(0xA8, 0xA2, 0x8C, 70));
    painter.drawEllipse(centre + QPointF(-9, -6), 7, 6);
    painter.drawEllipse(centre + QPointF(8, 9), 5, 4);
    painter.drawEllipse(centre + QPointF(11, -11), 3, 3);
}

void paintMist(QPainter& painter, double y, double height, int alpha)
{
    // The band spans y - height to y + height, clear at both ends and densest in the middle;
    // paintMist(345, 30, 60) covers 315 to 375 with alpha peaking at 60.
    QLinearGradient mist(0, y - height, 0, y + height);
    mist.setColorAt(0.0, QColor(0x8A, 0x7E, 0x9A, 0));
    mist.setColorAt(0.5, QColor(0x8A, 0x7E, 0x9A, alpha));
    mist.setColorAt(1.0, QColor(0x8A, 0x7E, 0x9A, 0));
    painter.fillRect(QRectF(0, y - height, WIDTH, 2 * height), mist);
}

// A tower: walls with a conical roof and lit windows.
void paintTower(QPainter& painter, double x, double baseY, double width, double height, double roof,
                const QColor& stone, TRandom& random)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(stone);
    // Walls, a roof overhanging 3 pixels per side, a 9-pixel pole and a pennant are all filled
    // with stone, so the tower reads as one silhouette.
    painter.drawRect(QRectF(x - width / 2, baseY - height, width, height));
    QPainterPath cone;
    cone.moveTo(x - width / 2 - 3, baseY - height);
    cone.lineTo(x, baseY - height - roof);
    cone.lineTo(x + width / 2 + 3, baseY - height);
    cone.closeSubpath();
    painter.drawPath(cone);
    painter.drawRect(QRectF(x - 0.6, baseY - height - roof - 9, 1.2, 9));
    QPainterPath flag;
    flag.moveTo(x + 0.6, baseY - height - roof - 9);
    flag.lineTo(x + 8, baseY - height - roof - 7);
    flag.lineTo(x + 0.6, baseY - height - roof - 5);
    painter.drawPath(flag);

    // One window slot every 16 pixels, stopping 8 above the base; each glows with 55% chance from
    // the shared generator, so the order of paintTower calls fixes which windows are lit.
    for (double wy = baseY - height + 10; wy < baseY - 8; wy += 16) {
        if (random.next() < 0.55) {
            QRadialGradient light(QPointF(x, wy + 3), 9);
            light.setColorAt(0.0, QColor(0xFF, 0xC0, 0x60, 150));
            light.setColorAt(1.0, QColor(0xFF, 0xA0, 0x40, 0));
            painter.setBrush(light);
            painter.drawEllipse(QPointF(x, wy + 3), 9, 9);
            painter.setBrush(QColor(0xFF, 0xD2, 0x78));
            painter.drawRoundedRect(QRectF(x - 1.5, wy, 3, 6), 1.5, 1.5);
            painter.setBrush(stone);
        }
    }
}

void paintFortress(QPainter& painter)
{
    const QColor stone(0x13, 0x11, 0x1C);
    painter.setPen(Qt::NoPen);
    painter.setBrush(stone);

    // The crag it stands on.
    QPainterPath crag;
    // The crag's foot at y=470 is where the first forest band in backgroundImage starts, so the
    // trees hide it.
    crag.moveTo(90, 470);
    crag.cubicTo(120, 420, 150, 392, 175, 380);
    crag.lineTo(330, 376);
    crag.cubicTo(350, 392, 372, 430, 410, 470);
    crag.closeSubpath();
    painter.drawPath(crag);

    // Curtain wall with crenels.
    painter.drawRect(QRectF(168, 340, 170, 40));
    for (double cx = 168; cx < 338; cx += 10) {
        painter.drawRect(QRectF(cx, 334, 6, 6));
    }
    // Its own seed keeps the windows fixed however many numbers the ridges and forests consume.
    TRandom random(11);
    paintTower(painter, 178, 382, 22, 78, 30, stone, random);
    paintTower(painter, 252, 382, 34, 130, 52, stone, random);
    paintTower(painter, 300, 382, 20, 92, 34, stone, random);
    paintTower(painter, 335, 382, 16, 58, 24, stone, random);
    // The gate, lit from inside.
    QRadialGradient gate(QPointF(230, 376), 16);
    gate.setColorAt(0.0, QColor(0xFF, 0xB0, 0x50, 190));
    gate.setColorAt(1.0, QColor(0xFF, 0x90, 0x30, 0));
    painter.setBrush(gate);
    painter.drawEllipse(QPointF(230, 372), 16, 12);
    painter.setBrush(QColor(0xE8, 0x9A, 0x40));
    QPainterPath arch;
    arch.moveTo(225, 380);
    arch.lineTo(225, 370);
    // Starting at 180 degrees with a -180 sweep traces the upper half of the 10-pixel circle
    // clockwise, rounding the doorway's top between x=225 and 235.
    arch.arcTo(QRectF(225, 365, 10, 10), 180, -180);
    arch.lineTo(235, 380);
    arch.closeSubpath();
    painter.drawPath(arch);
}

// A band of fir trees along baseY.
void paintForest(QPainter& painter, TRandom& random, double baseY, double minHeight, double maxHeight,
                 const QColor& colour)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRect(QRectF(-10, baseY, WIDTH + 20, HEIGHT - baseY));
    // The step is itself random, 5 to 11 pixels, so the number of trees depends on the generator's
    // state.
    for (double x = -10; x < WIDTH + 10; x += random.between(5, 11)) {
        const double height = random.between(minHeight, maxHeight);
        const double width = height * random.between(0.28, 0.36);
        const double foot = baseY + random.between(-2, 6);
        QPainterPath tree;
        tree.moveTo(x, foot - height);
        const int tiers = 4;
        // Down the right side, each tier steps out to half its width and back in to a quarter,
        // giving the layered fir; the last tier has no step back. Example: width 10 puts tier
        // edges at 1.25, 2.5, 3.75 and 5 with notches at 0.625, 1.25 and 1.875.
        for (int t = 1; t <= tiers; ++t) {
            const double ty = foot - height + height * t / tiers;
            const double tw = width * t / tiers;
            tree.lineTo(x + tw / 2, ty);
            if (t < tiers) {
                tree.lineTo(x + tw / 4, ty);
            }
        }
        // The left side mirrors the right in reverse order, so the outline closes as one polygon.
        for (int t = tiers; t >= 1; --t) {
            const double ty = foot - height + height * t / tiers;
            const double tw = width * t / tiers;
            if (t < tiers) {
                tree.lineTo(x - tw / 4, ty);
            }
            tree.lineTo(x - tw / 2, ty);
        }
        tree.closeSubpath();
        painter.drawPath(tree);
    }
}

void paintVignette(QPainter& painter)
{
    // The radius is 496. The top corners, about 483 away, nearly reach the last stop. The bottom
    // ones, about 519 away, lie past it and take its darkest shade.
    QRadialGradient vignette(QPointF(WIDTH / 2.0, HEIGHT * 0.45), WIDTH * 0.62);
    vignette.setColorAt(0.0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.7, QColor(0, 0, 0, 40));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 170));
    painter.fillRect(0, 0, WIDTH, HEIGHT, vignette);

    // The lowest part carries the hints and the bars: keep it dark and calm.
    QLinearGradient ground(0, 420, 0, HEIGHT);
    ground.setColorAt(0.0, QColor(0, 0, 0, 0));
    ground.setColorAt(0.45, QColor(4, 4, 8, 170));
    ground.setColorAt(1.0, QColor(4, 4, 8, 235));
    painter.fillRect(0, 420, WIDTH, HEIGHT - 420, ground);
}

// Embers rising from the forest.
void paintEmbers(QPainter& painter)
{
    TRandom random(23);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const QPointF at(random.between(0, WIDTH), random.between(380, 560));
        const double size = random.between(0.6, 1.6);
        QRadialGradient ember(at, size * 3);
        ember.setColorAt(0.0, QColor(0xFF, 0xB0, 0x50, int(random.between(80, 200))));
        ember.setColorAt(1.0, QColor(0xFF, 0x70, 0x20, 0));
        painter.setBrush(ember);
        painter.drawEllipse(at, size * 3, size * 3);
    }
}

} // namespace

QImage backgroundImage()
{
    // RGB32 has no alpha. The sky gradient covers every pixel first, so none of the image's
    // uninitialised data shows. The pixel ratio lets all drawing use 800 x 600 logical units.
    QImage image(WIDTH * artworkScale(), HEIGHT * artworkScale(), QImage::Format_RGB32);
    image.setDevicePixelRatio(artworkScale());
    QPainter painter;
    beginPainting(painter, image);
    paintSky(painter);
    paintMoon(painter);

    // This generator is shared by all three ridges and both forests in this order, so adding,
    // removing or reordering one changes the shapes of all that follow.
    TRandom random(3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x35, 0x2E, 0x4C));
    // Ridges go from far to near, each lower and darker, with mist between; the fortress follows
    // the second so the nearest ridge and the forests overlap its base.
    painter.drawPath(ridge(random, 350, 95, 9));
    paintMist(painter, 345, 30, 60);
    painter.setBrush(QColor(0x25, 0x20, 0x36));
    painter.drawPath(ridge(random, 385, 55, 8));
    paintMist(painter, 392, 20, 45);
    paintFortress(painter);
    painter.setBrush(QColor(0x19, 0x16, 0x24));
    painter.drawPath(ridge(random, 430, 30, 7));
    paintMist(painter, 430, 18, 40);

    paintForest(painter, random, 470, 26, 58, QColor(0x0D, 0x0C, 0x14));
    paintForest(painter, random, 520, 30, 70, QColor(0x07, 0x07, 0x0C));
    paintEmbers(painter);
    paintVignette(painter);
    painter.end();
    return image;
}

} // namespace imagegen
