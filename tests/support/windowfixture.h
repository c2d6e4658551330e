#pragma once

// Packages with a manifest for this machine, a download pool that answers from
// a table, hint pictures, a translator that stands in for a compiled language
// file, and an isolated user settings store: for the widget tests and the
// screenshot program.

#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "localmachine.h"
#include "shared/downloadpool.h"
#include "shared/qnetworkaccessmanagerwrapper.h"

#include <QBuffer>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QMap>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QtGlobal>

#include <cmath>
#include <memory>

namespace korvane::test {

struct TPackageSpec
{
    QString name = QStringLiteral("Korvane Online");
    QString version = QStringLiteral("1.4.2");
    // Packed sizes of the manifest's files; their sum is the download size.
    QList<quint64> packedSizes{250000000};
    launcher::EPackageStatus status = launcher::EPackageStatus::NotInstalled;
    QString generation = QStringLiteral("second");
    QString variant = QStringLiteral("regular");
    QJsonObject extra; // further keys of the catalogue entry (maintenance, logo link)
};

inline std::shared_ptr<launcher::TPackage> makePackage(int identifier, const TPackageSpec& spec)
{
    QJsonObject entry{
        {"name", spec.name},
        {"directoryname", spec.name},
        {"builds",
         QJsonArray{QJsonObject{
             {"os", localOperatingSystemName()}, {"architecture", localArchitectureName()}, {"url", "package.json"}}}}};
    for (auto it = spec.extra.begin(); it != spec.extra.end(); ++it) {
        entry.insert(it.key(), it.value());
    }
    const QUrl base(QStringLiteral("http://127.0.0.1:1/"));
    auto package = std::make_shared<launcher::TPackage>(identifier, entry, base);

    QJsonArray files;
    int index = 0;
    for (const quint64 size : spec.packedSizes) {
        files.append(QJsonObject{{"localfile", QStringLiteral("file%1").arg(index++)},
                                 {"url", "files/x"},
                                 {"packedsize", double(size)},
                                 {"unpackedsize", double(size)}});
    }
    const QJsonObject manifest{
        {"version", spec.version}, {"generation", spec.generation}, {"variant", spec.variant}, {"files", files}};
    if (launcher::TPackageBuild* build = package->findBuildMatchingLocalArchitectureAndOS()) {
        build->setPackageConfiguration(std::make_unique<launcher::TPackageConfigurationReader>(
            QJsonDocument(manifest).toJson(), QByteArray(), base, base));
    }
    package->setLocalPackageStatus(spec.status);
    return package;
}

// Answers text ids from a table, as a loaded language file would.
class TTableTranslator : public QTranslator
{
public:
    explicit TTableTranslator(QHash<QString, QString> texts) : m_texts(std::move(texts)) { }

    bool isEmpty() const override { return false; }

    QString translate(const char* /*context*/, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        return m_texts.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> m_texts;
};

// A pool that never touches the network: submitted URLs found in the table
// succeed on the next turn of the event loop, others stay pending until the
// test answers them.
class TAnsweringDownloadPool : public shared::TDownloadPool
{
public:
    TAnsweringDownloadPool()
        : shared::TDownloadPool(
              6, std::make_shared<shared::QNetworkAccessManagerWrapper>(std::make_shared<QNetworkAccessManager>()))
    { }

    void Submit(const QUrl& url, int /*retries*/, shared::TMilliseconds /*timeout*/,
                const shared::TTransferLimits& /*limits*/ = {}) override
    {
        submitted.append(url);
        if (answers.contains(url)) {
            const QByteArray data = answers.value(url);
            QTimer::singleShot(0, this, [this, url, data] { emit success(url, data); });
        }
    }

    QMap<QUrl, QByteArray> answers;
    QList<QUrl> submitted;
};

// A landscape-like PNG picture for a hint tile: sky, hills and a sun.
inline QByteArray hintPicture(const QColor& sky, const QColor& land, int width = 290, int height = 80)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, sky.lighter(140));
    gradient.setColorAt(1, sky.darker(160));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 226, 150, 200));
    painter.drawEllipse(QPointF(width * 0.78, height * 0.32), 11, 11);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        const qreal base = height * (0.62 + 0.16 * layer);
        for (int x = 0; x <= width; x += 10) {
            hills.lineTo(x, base - 9 * std::sin((x + 70 * layer) / (38.0 - 9 * layer)));
        }
        hills.lineTo(width, height);
        painter.setBrush(layer == 0 ? land.lighter(115) : land.darker(140));
        painter.drawPath(hills);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A hint of the feed as JSON, for shared::THint.
inline QJsonObject hintJson(const QString& category, const QString& richText, const QString& imageUrl,
                            const QString& url = QStringLiteral("https://korvane.example/news"))
{
    return QJsonObject{{"category", category}, {"richText", richText}, {"imageUrl", imageUrl}, {"url", url}};
}

// Points the user settings stores at a folder of their own; call before the
// first QSettings is made.
inline void isolateUserSettings(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
}

} // namespace korvane::test
