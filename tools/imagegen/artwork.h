#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace imagegen {

// One file of the launcher's artwork and how to draw it.
struct TArtwork
{
    QString fileName;
    std::function<QImage()> draw;
};

// Everything under launcher/resources/images, in the order it is written.
std::vector<TArtwork> launcherArtwork();

// The palette of the launcher: night blues, aged gold, the window's parchment text.
namespace colour {
inline const QColor TEXT{0xDA, 0xDA, 0xBC};
inline const QColor GOLD_LIGHT{0xF3, 0xDA, 0x92};
inline const QColor GOLD{0xC9, 0xA2, 0x4E};
inline const QColor GOLD_DARK{0x6E, 0x4F, 0x1C};
inline const QColor NIGHT{0x0B, 0x0E, 0x1A};
inline const QColor INDIGO{0x1D, 0x21, 0x3E};
inline const QColor INK{0x08, 0x08, 0x0C};
} // namespace colour

// Small deterministic generator so every run draws the same stars and ridges.
class TRandom
{
public:
    explicit TRandom(std::uint32_t seed) : m_state(seed) { }
    double next() // [0, 1)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) / double(1u << 24);
    }
    double between(double low, double high) { return low + (high - low) * next(); }

private:
    std::uint32_t m_state;
};

// The density the drawings are made at: 1 for ordinary screens, 2 for the
// "@2x" variants that Qt picks on high-density screens. Every drawing works in
// the same logical pixels at any scale; the canvas carries the ratio, so the
// painter scales.
void setArtworkScale(int scale);
int artworkScale();

// A canvas of width x height logical pixels at the current scale.
QImage transparentCanvas(int width, int height);
// A painter with antialiasing for the whole image.
void beginPainting(QPainter& painter, QImage& image);

// Text as a path, centred on centre, in the given family and pixel size.
QPainterPath textPath(const QString& text, const QString& family, int pixelSize, int weight, qreal letterSpacing,
                      const QPointF& centre);
// Gold lettering with a dark outline and a soft drop shadow.
void paintEngraved(QPainter& painter, const QPainterPath& path, const QColor& light, const QColor& dark, qreal outline);
// A soft shadow by stacking translucent copies of path.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& colour, qreal spread);

// Greys an image out and lowers its opacity: the look of a package not ready.
QImage disabledVersion(const QImage& image);

// Pieces drawn by the individual files.
QImage backgroundImage();
QImage makerLogo();
QImage infoIcon();
QImage socialIcon(const QString& network);
QImage button(const QColor& top, const QColor& bottom, const QString& state);
QImage buttonIcon(const QString& name);
QImage progressBar();
QImage progressBarBackground();
QImage scrollBarTexture();
QImage scrollBarHandle();
QImage scrollBarArrow(bool up, bool pressed);
QImage dropDownArrow();
QImage menuArrow();
QImage hintBackground();
QImage packageBackground();
QImage packageLogo(const QString& variant);
QImage splashImage(const QString& kind);

// The game's crest in rect: a shield with a sword before a crescent.
void paintCrest(QPainter& painter, const QRectF& rect, const QColor& metalLight, const QColor& metalDark);

} // namespace imagegen
