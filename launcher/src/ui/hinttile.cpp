/*
 * Builds one hint tile: a clickable picture label with a transparent text browser laid over it,
 * both inside the tile's fixed size. showHint sets the link, the rich text and the tooltips, then
 * submits the picture URL to the shared download pool. The pool's slots keep only the reply for
 * the tile's current picture URL. The text is kept vertically centred as its layout changes.
 * applyMask cuts the tile to a slanted outline so that neighbouring tiles can overlap.
 */
#include "ui/hinttile.h"

#include "shared/downloadpool.h"
#include "shared/networkerrorname.h"
#include "shared/randomhints.h"
#include "ui/launcherstyle.h"
#include "ui/uilog.h"
#include "ui/weblinks.h"
#include "widgets/clickablelabel.h"
#include "widgets/qtextbrowserwithnetwork.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPolygonF>
#include <QRegion>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <algorithm>

namespace korvane::launcher {

namespace {

const char* const VIEW_STYLE =
    "QTextBrowser { font-family: \"Liberation Sans\"; font-variant: small-caps; font-size: 11px; "
    "font-weight: bold; color: #DADABC; border-style: none; background-color: rgba(50, 50, 50, 178); "
    "padding-left: %1px; } ";

const char* const LINK_STYLE = "a { text-decoration: underline; color: #c0c0c0; }";

QPolygonF tileOutline(THintTile::EPosition position, qreal width, qreal height)
{
    // The slant is half the height, for example 40 px for an 80 px tile. First has a square left
    // edge, Middle slants both sides, and Last, also used for any value past the switch, has a
    // square right edge.
    const qreal slant = height / 2;
    switch (position) {
    case THintTile::EPosition::First:
        return QPolygonF({{0, 0}, {width, 0}, {width - slant, height}, {0, height}});
    case THintTile::EPosition::Middle:
        return QPolygonF({{slant, 0}, {width, 0}, {width - slant, height}, {0, height}});
    case THintTile::EPosition::Last:
        break;
    }
    return QPolygonF({{slant, 0}, {width, 0}, {width, height}, {0, height}});
}

} // namespace

THintTile::THintTile(EPosition position, const std::shared_ptr<shared::TDownloadPool>& downloadPool, int retries,
                     shared::TMilliseconds timeout, QWidget* parent)
    : QWidget(parent),
      m_position(position),
      m_pDownloadPool(downloadPool),
      m_retries(retries),
      m_timeout(timeout)
{
    setFixedSize(WIDTH, HEIGHT);

    // The picture lies under the text; it is a little wider than the tile and
    // centred on it.
    m_pPictureLabel = new shared::ClickableLabel(this);
    m_pPictureLabel->setMinimumSize(PICTURE_MINIMUM_WIDTH, HEIGHT);
    // The label starts at (276 - 290) / 2 = -7, so it sticks out 7 px past each side, and the mask
    // clips that part away.
    m_pPictureLabel->setGeometry((WIDTH - PICTURE_MINIMUM_WIDTH) / 2, 0, PICTURE_MINIMUM_WIDTH, HEIGHT);
    m_pPictureLabel->setAlignment(Qt::AlignCenter);
    m_pPictureLabel->setCursor(Qt::PointingHandCursor);
    // The lambda reads m_link at click time, so a click follows whatever hint is shown now.
    connect(m_pPictureLabel, &shared::ClickableLabel::clicked, this, [this] { weblinks::openWebUrl(m_link); });

    m_pView = new shared::QTextBrowserWithNetwork(downloadPool, retries, timeout, this);
    m_pView->setFixedSize(WIDTH, HEIGHT);
    m_pView->move(0, 0);
    // The browser itself never navigates. Anchor clicks go through anchorClicked, and clicks on
    // plain text go through the viewport filter.
    m_pView->setOpenLinks(false);
    m_pView->setOpenExternalLinks(false);
    m_pView->setContextMenuPolicy(Qt::NoContextMenu);
    m_pView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_pView->viewport()->setAutoFillBackground(false);
    m_pView->viewport()->setCursor(Qt::PointingHandCursor);
    m_pView->viewport()->installEventFilter(this);
    m_pView->document()->setDefaultStyleSheet(QString::fromLatin1(LINK_STYLE));
    // The first tile has no slanted left edge, so its text starts closer to that edge.
    const int textIndent = position == EPosition::First ? 10 : 18;
    m_pView->setStyleSheet(styleForScreen(
        QString::fromLatin1(VIEW_STYLE).arg(textIndent) + QString::fromLatin1(VERTICAL_SCROLL_BAR_STYLE), this));
    connect(m_pView, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { weblinks::openWebUrl(url); });
    // Centring runs again on every layout change, for example once images or fonts have loaded
    // into the document.
    connect(m_pView->document(), &QTextDocument::documentLayoutChanged, this, &THintTile::centreTextVertically);

    connect(m_pDownloadPool.get(), &shared::TDownloadPool::success, this, &THintTile::onPictureDownloaded);
    connect(m_pDownloadPool.get(), &shared::TDownloadPool::failed, this, &THintTile::onPictureFailed);
}

void THintTile::showHint(const shared::THint& hint)
{
    m_link = QUrl(hint.url());
    m_pPictureLabel->setToolTip(hint.url());
    m_pView->setToolTip(hint.url());
    m_pView->setHtml(hint.richText());
    centreTextVertically();

    // The old picture is cleared first, so a failed or unreadable download leaves the label blank
    // rather than showing the previous hint's image.
    m_pPictureLabel->clear();
    m_pictureUrl = QUrl(hint.imageUrl());
    if (weblinks::isWebUrl(m_pictureUrl)) {
        m_pDownloadPool->Submit(m_pictureUrl, m_retries, m_timeout);
    } else if (!hint.imageUrl().isEmpty()) {
        qCWarning(lcUi).noquote() << "Hint picture is no web address:" << hint.imageUrl();
        m_pictureUrl.clear();
    }
}

void THintTile::centreTextVertically()
{
    QTextFrame* root = m_pView->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    const qreal currentTop = format.topMargin();
    // The document height already includes the current top margin, which is taken off to get the
    // text alone. For 50 px of text the margin becomes (80 - 50) / 2 = 15. Text taller than 80 px
    // gets 0 and scrolls.
    const qreal textHeight = m_pView->document()->size().height() - currentTop;
    const qreal top = std::max<qreal>(0, (HEIGHT - textHeight) / 2);
    // Setting the frame format changes the layout, and that calls this slot again. Ignoring
    // changes under one pixel ends that loop.
    if (qAbs(top - currentTop) >= 1) {
        format.setTopMargin(top);
        root->setFrameFormat(format);
    }
}

void THintTile::applyMask()
{
    const QPolygonF outline = tileOutline(m_position, width(), height());
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    if (m_position != EPosition::First) {
        // A hairline more, so the seam with the tile before leaves no gap.
        QPainterPathStroker stroker;
        stroker.setWidth(1);
        stroker.setJoinStyle(Qt::RoundJoin);
        path = path.united(stroker.createStroke(path));
    }
    // The outline is turned into an integer polygon for the region, so the widget outside the
    // outline neither paints nor takes clicks.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

bool THintTile::eventFilter(QObject* watched, QEvent* event)
{
    // Only left-button releases outside any anchor open the tile's link. The base filter's result
    // is returned, so the browser still sees the event.
    if (watched == m_pView->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Links inside the text open their own target.
        if (mouse->button() == Qt::LeftButton && m_pView->anchorAt(mouse->position().toPoint()).isEmpty()) {
            weblinks::openWebUrl(m_link);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void THintTile::onPictureDownloaded(const QUrl& url, const QByteArray& content)
{
    // The pool delivers every reply to every tile, and a picture from an earlier hint arrives
    // under a URL that is no longer current; both cases are dropped.
    if (url != m_pictureUrl) {
        return;
    }
    QPixmap picture;
    // Data that is not a readable image leaves the label empty.
    if (!picture.loadFromData(content)) {
        qCWarning(lcUi).noquote() << "Hint picture could not be read:" << url.toString();
        return;
    }
    m_pPictureLabel->setPixmap(picture);
}

void THintTile::onPictureFailed(const QUrl& url, QNetworkReply::NetworkError error, const QString& errorString)
{
    if (url != m_pictureUrl) {
        return;
    }
    qCWarning(lcUi).noquote() << "Hint picture download failed:" << url.toString() << shared::networkErrorName(error)
                              << errorString;
}

} // namespace korvane::launcher
