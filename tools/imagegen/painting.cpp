/*
 * Shared drawing helpers for the artwork. A file-wide scale, set by setArtworkScale, multiplies
 * the pixel size of each canvas that transparentCanvas makes, and the device pixel ratio keeps
 * drawing coordinates unchanged, so one drawing routine yields both 1x and 2x images. The scale
 * must be set before canvases are created. beginPainting turns on smoothing, textPath and the two
 * paint helpers build and shade lettering, and disabledVersion derives a dimmed copy.
 */
#include "artwork.h"

#include <QFont>
#include <QFontMetricsF>

namespace imagegen {

namespace {
// A canvas reads this value only when it is made, so a later change affects only canvases created
// afterwards.
int g_scale = 1;
} // namespace

void setArtworkScale(int scale)
{
    g_scale = scale;
}

int artworkScale()
{
    return g_scale;
}

QImage transparentCanvas(int width, int height)
{
    // For example, 28x28 at scale 2 gives 56x56 pixels with a ratio of 2.
    QImage image(width * g_scale, height * g_scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(g_scale);
    // A new QImage holds uninitialised pixels, so it is cleared to full transparency first.
    image.fill(Qt::transparent);
    return image;
}

void beginPainting(QPainter& painter, QImage& image)
{
    painter.begin(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

// Lays the text out on a baseline at the origin, then moves it so the centre of its ink bounds
// lands on centre. Centring therefore follows the drawn shapes, not the font's ascent and descent.
QPainterPath textPath(const QString& text, const QString& family, int pixelSize, int weight, qreal letterSpacing,
                      const QPointF& centre)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(0, 0, font, text);
    const QRectF bounds = path.boundingRect();
    path.translate(centre - bounds.center());
    return path;
}

// Paints six layers, widest first, each at one sixth of the colour's alpha, with pen widths from 2
// x spread down to spread / 3. Where layers overlap, the alpha adds up, so the shadow is densest
// close to the shape. With spread 4 the widths run from 8 to about 1.33, and every layer is
// shifted down by 2.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal spread)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        QColor layer = colour;
        layer.setAlphaF(colour.alphaF() / steps);
        painter.setPen(QPen(layer, spread * i / steps * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(layer);
        painter.drawPath(path.translated(0, spread * 0.5));
    }
    painter.restore();
}

// Draws a shadow 2.5 times the outline width, then a dark stroke. The fill goes over the stroke,
// so only its outer half shows as an outline. The vertical gradient turns from light to dark
// within the middle tenth, between 0.45 and 0.55. save and restore leave the painter as the caller
// set it.
void paintEngraved(QPainter& painter, const QPainterPath& path, const QColor& light, const QColor& dark, qreal outline)
{
    painter.save();
    paintShadow(painter, path, QColor(0, 0, 0, 200), outline * 2.5);
    painter.setPen(QPen(QColor(0x14, 0x0E, 0x06), outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    const QRectF bounds = path.boundingRect();
    QLinearGradient fill(bounds.topLeft(), bounds.bottomLeft());
    fill.setColorAt(0.0, light.lighter(115));
    fill.setColorAt(0.45, light);
    fill.setColorAt(0.55, dark);
    fill.setColorAt(1.0, light.darker(110));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(path);
    painter.restore();
}

// Works on non-premultiplied pixels so each channel can be changed apart from alpha. Grey is 70 %
// of the luminance, blue gets 4 more (capped at 255) and alpha drops to 80 %. For example, grey
// 200 at alpha 255 becomes (140, 140, 144) at alpha 204.
QImage disabledVersion(const QImage& image)
{
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = qGray(pixel) * 70 / 100;
            line[x] = qRgba(grey, grey, grey + 4 > 255 ? 255 : grey + 4, qAlpha(pixel) * 80 / 100);
        }
    }
    return result.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace imagegen
