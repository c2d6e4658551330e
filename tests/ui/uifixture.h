#pragma once

// Packages with a manifest for this machine, a translator that stands in for a
// compiled language file, and an isolated user settings store, for the widget
// tests.

#include "configuration/package.h"
#include "configuration/packageconfigurationreader.h"
#include "shared/machineidentifier.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtGlobal>

#include <memory>

namespace korvane::test {

inline QString localOperatingSystemName()
{
    switch (shared::TMachineIdentifier::getOperatingSystem()) {
    case 1: return QStringLiteral("windows");
    case 2: return QStringLiteral("macos");
    case 3: return QStringLiteral("linux");
    default: return {};
    }
}

inline QString localArchitectureName()
{
    switch (shared::TMachineIdentifier::getBuildArchitecture()) {
    case 1: return QStringLiteral("i386");
    case 2: return QStringLiteral("x86_64");
    default: return {};
    }
}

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
    QJsonObject entry{{"name", spec.name},
                      {"directoryname", spec.name},
                      {"builds", QJsonArray{QJsonObject{{"os", localOperatingSystemName()},
                                                        {"architecture", localArchitectureName()},
                                                        {"url", "package.json"}}}}};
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
    const QJsonObject manifest{{"version", spec.version},
                               {"generation", spec.generation},
                               {"variant", spec.variant},
                               {"files", files}};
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
    explicit TTableTranslator(QHash<QString, QString> texts)
        : m_texts(std::move(texts))
    {
    }

    bool isEmpty() const override { return false; }

    QString translate(const char* /*context*/, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        return m_texts.value(QString::fromUtf8(sourceText));
    }

private:
    QHash<QString, QString> m_texts;
};

// Points the user settings stores at a folder of their own; call before the
// first QSettings is made.
inline void isolateUserSettings(const QTemporaryDir& home)
{
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());
}

} // namespace korvane::test
