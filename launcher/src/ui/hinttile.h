#pragma once

#include "shared/milliseconds.h"

#include <QNetworkReply>
#include <QUrl>
#include <QWidget>

#include <memory>

namespace shared {
class ClickableLabel;
class QTextBrowserWithNetwork;
class TDownloadPool;
class THint;
} // namespace shared

namespace korvane::launcher {

// One of the three hint tiles of the main window: the hint's picture with its
// rich text over it, in a shape whose slanted sides join the neighbouring tiles.
// Clicking the tile opens the hint's link when it is a web address.
class THintTile : public QWidget
{
    Q_OBJECT
public:
    enum class EPosition
    {
        First,
        Middle,
        Last
    };

    static constexpr int WIDTH = 276;
    static constexpr int HEIGHT = 80;
    static constexpr int PICTURE_MINIMUM_WIDTH = 290;

    THintTile(EPosition position, const std::shared_ptr<shared::TDownloadPool>& downloadPool, int retries,
              shared::TMilliseconds timeout, QWidget* parent = nullptr);

    void showHint(const shared::THint& hint);
    // Cuts the tile to its shape.
    void applyMask();

    // The hint shown, for the window and for tests.
    const QUrl& link() const { return m_link; }
    shared::QTextBrowserWithNetwork* view() const { return m_pView; }
    shared::ClickableLabel* pictureLabel() const { return m_pPictureLabel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onPictureDownloaded(const QUrl& url, const QByteArray& content);
    void onPictureFailed(const QUrl& url, QNetworkReply::NetworkError error, const QString& errorString);
    void centreTextVertically();

    EPosition m_position;
    std::shared_ptr<shared::TDownloadPool> m_pDownloadPool;
    int m_retries;
    shared::TMilliseconds m_timeout;
    shared::ClickableLabel* m_pPictureLabel;
    shared::QTextBrowserWithNetwork* m_pView;
    QUrl m_link;
    QUrl m_pictureUrl;
};

} // namespace korvane::launcher
